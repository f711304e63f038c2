// Component ownership and names for the widget layer: every component has an owner that
// releases it, and a name that is a valid identifier, unique among the owner's components.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace redumiro {

class TComponent;

// The click handler of a button or check box; the sender is the control clicked.
using TNotifyEvent = std::function<void(TComponent* sender)>;

// A byte string (possibly not valid UTF-8, like a file name) as text for the screen.
QString DisplayText(const std::string& bytes);

// Letters, digits and underscores, not starting with a digit, and not empty.
bool IsValidIdent(const std::string& name);

// Mixed into a QObject class. The owner keeps a list of its components in creation order;
// when the owner is destroyed it destroys every component it still owns, whatever that
// component's Qt parent is. A component destroyed first simply leaves its owner's list.
// A component with no owner (nullptr) belongs to whoever created it.
class TComponent {
public:
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    virtual ~TComponent();

    const std::string& Name() const { return name_; }

    // Raises EComponentError when `name` is neither empty nor a valid identifier, or when
    // another component of the same owner already bears it (letter case counts); the old
    // name is kept then.
    virtual void SetName(const std::string& name);

    QObject* Owner() const { return owner_; }
    QObject* Object() const { return self_; }
    // The component as a widget, or nullptr for a component that is not one.
    QWidget* Widget() const;

protected:
    // `self` is the QObject this component is mixed into (the derived object's `this`).
    TComponent(QObject* self, QObject* owner);

private:
    QObject* self_;
    QPointer<QObject> owner_;
    std::string name_;
};

// The components `owner` owns, in creation order (empty for an owner of none).
std::vector<TComponent*> OwnedComponents(const QObject* owner);

// Index among the owner's components of the first whose name equals `name` exactly
// (letter case counts), or -1.
int FindComponentIndex(const QObject* owner, const std::string& name);
// That component, or nullptr.
TComponent* FindComponentByName(const QObject* owner, const std::string& name);

// Makes `parent` the widget's parent, keeping it shown unless it was explicitly hidden
// (a control is visible by default; Qt hides a widget whenever its parent changes).
void SetParentControl(QWidget* control, QWidget* parent);

// The control's own visibility flag: true unless it was explicitly hidden, whether or not
// its ancestors are on screen yet.
bool IsControlVisible(const QWidget* control);

// Sets the tool tip to `hint` when `showHint` is true and clears it otherwise.
void ApplyHint(QWidget* control, const std::string& hint, bool showHint);

// Runs a click handler for `sender` through the default error handling. The handler is
// copied first, so that it may release the sender while it runs.
void FireClick(const TNotifyEvent& handler, TComponent* sender);

} // namespace redumiro
