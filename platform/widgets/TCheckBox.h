// The check box control: named, with a hint and a click handler that fires whenever its
// checked state changes (by the user or by the program).
#pragma once

#include "TComponent.h"

#include <QCheckBox>

#include <string>

namespace redumiro {

// A new check box is 97 x 17, unchecked, with no caption and no hint shown.
class TCheckBox : public QCheckBox, public TComponent {
public:
    explicit TCheckBox(QObject* owner);

    bool Checked() const { return isChecked(); }
    // Fires OnClick when the state changes, as a user's click would.
    void SetChecked(bool checked) { setChecked(checked); }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);

    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }

private:
    std::string caption_;
    std::string hint_;
    bool showHint_ = false;
    TNotifyEvent onClick_;
};

} // namespace redumiro
