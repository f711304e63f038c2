/*
 * Each setter stores the property and pushes it to the Qt button. The constructor routes Qt's
 * clicked signal to the OnClick handler through FireClick.
 */
#include "TBitBtn.h"

#include <QIcon>
#include <QPixmap>

namespace redumiro {

TBitBtn::TBitBtn(QObject* owner) : QPushButton(nullptr), TComponent(this, owner)
{
    setGeometry(0, 0, 75, 25);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QPushButton::clicked, this, [this] { FireClick(onClick_, this); });
}

void TBitBtn::SetCaption(const std::string& caption)
{
    caption_ = caption;
    setText(DisplayText(caption));
}

void TBitBtn::SetGlyph(const QImage& glyph)
{
    glyph_ = glyph;
    setIcon(glyph.isNull() ? QIcon() : QIcon(QPixmap::fromImage(glyph)));
    // The icon is drawn at the glyph's own pixel size; a null glyph keeps the previous icon size.
    if (!glyph.isNull())
        setIconSize(glyph.size());
}

void TBitBtn::SetHint(const std::string& hint)
{
    hint_ = hint;
    ApplyHint(this, hint_, showHint_);
}

void TBitBtn::SetShowHint(bool show)
{
    showHint_ = show;
    ApplyHint(this, hint_, showHint_);
}

} // namespace redumiro
