// The panel control: a named component with a colour (or its parent's), a font colour, a
// bevel, a border and a caption.
#pragma once

#include "TComponent.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <string>

namespace redumiro {

// Windows colour values: red in the low byte, green in the next, blue in the third.
using TColor = std::uint32_t;
constexpr TColor RGBColor(int red, int green, int blue)
{
    return static_cast<TColor>(red) | (static_cast<TColor>(green) << 8) | (static_cast<TColor>(blue) << 16);
}
constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clNavy = RGBColor(0, 0, 128);
constexpr TColor clYellow = RGBColor(255, 255, 0);
constexpr TColor clWhite = RGBColor(255, 255, 255);
constexpr TColor clBtnFace = RGBColor(240, 240, 240);

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

enum class TBevelCut { bvNone, bvLowered, bvRaised };
enum class TBorderStyle { bsNone, bsSingle };

// A new panel is 185 x 41 at 0,0, has no parent, a raised one-pixel outer bevel, no border,
// an empty caption and the button-face colour of its own (ParentColor off).
class TPanel : public QWidget, public TComponent {
public:
    explicit TPanel(QObject* owner);

    // The colour the panel paints: its own, or with ParentColor its parent's.
    TColor Color() const;
    // Gives the panel a colour of its own (turns ParentColor off).
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool on);

    // Colour of the caption and of every child control's text that does not set its own.
    TColor FontColor() const;
    void SetFontColor(TColor color);

    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut cut);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int width);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    // A panel whose caption still shows its name takes the new name as caption too.
    void SetName(const std::string& name) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    TBevelCut bevelOuter_ = TBevelCut::bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TBorderStyle borderStyle_ = TBorderStyle::bsNone;
    std::string caption_;
};

} // namespace redumiro
