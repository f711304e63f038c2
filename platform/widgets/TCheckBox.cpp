/*
 * Each setter stores the property and pushes it to the Qt check box.
 */
#include "TCheckBox.h"

namespace redumiro {

TCheckBox::TCheckBox(QObject* owner) : QCheckBox(nullptr), TComponent(this, owner)
{
    setGeometry(0, 0, 97, 17);
    // toggled is emitted for programmatic changes too, so SetChecked also runs OnClick; setting
    // the state it already has emits nothing.
    connect(this, &QCheckBox::toggled, this, [this] { FireClick(onClick_, this); });
}

void TCheckBox::SetCaption(const std::string& caption)
{
    caption_ = caption;
    setText(DisplayText(caption));
}

void TCheckBox::SetHint(const std::string& hint)
{
    hint_ = hint;
    ApplyHint(this, hint_, showHint_);
}

void TCheckBox::SetShowHint(bool show)
{
    showHint_ = show;
    ApplyHint(this, hint_, showHint_);
}

} // namespace redumiro
