/*
 * Each owner's component list lives in a hidden ComponentRegistry child, made for the first
 * component and found by scanning the owner's children. Components join it when constructed and
 * leave it when destroyed; when Qt deletes the registry with its owner, the registry deletes
 * whatever is left.
 */
#include "TComponent.h"

#include "UserInterface.h"
#include "errors.h"

#include <QObject>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace redumiro {

namespace {

// The owner's list of components, kept as a hidden QObject child of the owner so that any
// QObject can own components and they go when it goes.
class ComponentRegistry : public QObject {
public:
    explicit ComponentRegistry(QObject* owner) : QObject(owner) {}

    ~ComponentRegistry() override
    {
        // Destroying a component makes it leave the list; take the list first.
        std::vector<QPointer<QObject>> doomed;
        // Each deleted component erases itself from the registry's list in its destructor, so the
        // list is emptied first and that erase never touches the vector being walked.
        for (TComponent* c : std::exchange(owned, {}))
            doomed.emplace_back(c->Object());
        for (QPointer<QObject>& object : doomed)
            delete object.data();
    }

    std::vector<TComponent*> owned;
};

ComponentRegistry* RegistryOf(const QObject* owner, bool create)
{
    if (!owner)
        return nullptr;
    for (QObject* child : owner->children())
        if (auto* registry = dynamic_cast<ComponentRegistry*>(child))
            return registry;
    return create ? new ComponentRegistry(const_cast<QObject*>(owner)) : nullptr;
}

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

} // namespace

QString DisplayText(const std::string& bytes)
{
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool IsValidIdent(const std::string& name)
{
    // The first character must pass IsIdentStart and every character IsIdentChar, so "_a1" passes
    // while "1a" and "a-b" fail.
    return !name.empty() && IsIdentStart(name.front())
        && std::all_of(name.begin(), name.end(), IsIdentChar);
}

TComponent::TComponent(QObject* self, QObject* owner) : self_(self), owner_(owner)
{
    // A null owner gets no registry, so such a component sits in no list.
    if (ComponentRegistry* registry = RegistryOf(owner, true))
        registry->owned.push_back(this);
}

TComponent::~TComponent()
{
    // create is false, so leaving never makes a registry; if the owner is already gone, QPointer
    // gives nullptr and nothing is erased.
    if (ComponentRegistry* registry = RegistryOf(owner_.data(), false))
        std::erase(registry->owned, this);
}

QWidget* TComponent::Widget() const { return qobject_cast<QWidget*>(self_); }

void TComponent::SetName(const std::string& name)
{
    // The same name returns before the checks, so a component never collides with itself.
    if (name == name_)
        return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("'" + name + "' is not a valid component name");
    // Empty names skip the uniqueness check, so several components may be unnamed.
    if (!name.empty() && FindComponentIndex(owner_.data(), name) >= 0)
        throw EComponentError("A component named " + name + " already exists");
    name_ = name;
    self_->setObjectName(DisplayText(name));
}

std::vector<TComponent*> OwnedComponents(const QObject* owner)
{
    const ComponentRegistry* registry = RegistryOf(owner, false);
    return registry ? registry->owned : std::vector<TComponent*>{};
}

int FindComponentIndex(const QObject* owner, const std::string& name)
{
    const std::vector<TComponent*> owned = OwnedComponents(owner);
    for (std::size_t i = 0; i < owned.size(); ++i)
        if (owned[i]->Name() == name)
            return static_cast<int>(i);
    return -1;
}

TComponent* FindComponentByName(const QObject* owner, const std::string& name)
{
    const int index = FindComponentIndex(owner, name);
    return index < 0 ? nullptr : OwnedComponents(owner)[static_cast<std::size_t>(index)];
}

bool IsControlVisible(const QWidget* control)
{
    // isHidden is also true for a child that has never been shown, so only an explicit hide counts
    // as not visible.
    return !control->isHidden() || !control->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

void SetParentControl(QWidget* control, QWidget* parent)
{
    const bool visible = IsControlVisible(control);
    control->setParent(parent);
    control->setVisible(visible);
}

void ApplyHint(QWidget* control, const std::string& hint, bool showHint)
{
    control->setToolTip(showHint ? DisplayText(hint) : QString());
}

void FireClick(const TNotifyEvent& handler, TComponent* sender)
{
    if (!handler)
        return;
    const TNotifyEvent call = handler;
    RunGuarded([&] { call(sender); });
}

} // namespace redumiro
