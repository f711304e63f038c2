// The bitmap button control: a push button showing a small picture (its glyph), named, with
// a hint and a click handler.
#pragma once

#include "TComponent.h"

#include <QImage>
#include <QPushButton>

#include <string>

namespace redumiro {

// A new button is 75 x 25, with no caption, no glyph and no hint shown.
class TBitBtn : public QPushButton, public TComponent {
public:
    explicit TBitBtn(QObject* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    // A null image removes the picture.
    const QImage& Glyph() const { return glyph_; }
    void SetGlyph(const QImage& glyph);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);

    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }

private:
    std::string caption_;
    QImage glyph_;
    std::string hint_;
    bool showHint_ = false;
    TNotifyEvent onClick_;
};

} // namespace redumiro
