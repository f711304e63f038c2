// The size a label would take for a caption, worked out without making the label: the table
// measures rows that have no widgets, a hundred thousand captions at a time.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <QSize>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QWidget;

namespace redumiro {

class TLabel;

// What a TLabel standing in `context` (sharing its font and screen) takes for a caption, exactly.
//
// A real label lays the caption out and shapes it, which costs some microseconds. Most captions
// are plain Latin text whose width is the sum of each character's advance, of a kerning amount
// for each pair of neighbours and of the overhang of the last character, rounded up; their
// height is the font's line. Those parts are measured once each, on a real label's road, and the
// captions built from them. Every other caption (other scripts, control characters, characters
// the font lacks, neighbours the font joins into one glyph, or an empty one) is measured on a
// hidden real label. A few quick answers are checked against the label as they are given; should
// one differ (a font whose shaping looks past neighbours), every answer from then on comes from
// the label, and QuickRoadFailed tells the caller to ask again for the earlier ones.
class TLabelSizes {
public:
    // The context must outlive this object.
    explicit TLabelSizes(QWidget& context);
    ~TLabelSizes();
    TLabelSizes(const TLabelSizes&) = delete;
    TLabelSizes& operator=(const TLabelSizes&) = delete;

    // The caption's bytes are read as the label reads them (DisplayText).
    QSize SizeOf(std::string_view caption);
    // The size on the real label's road, whatever the caption.
    QSize LabelSizeOf(std::string_view caption);

    bool QuickRoadFailed() const { return quickFailed_; }
    // How many answers came from the quick road.
    std::int64_t QuickAnswers() const { return quickAnswers_; }

private:
    // In 1/64 pixel, as the font engine adds advances.
    using Fixed = std::int64_t;
    static constexpr Fixed NotQuick = std::numeric_limits<Fixed>::min();

    static constexpr Fixed NotMeasured = NotQuick + 1;

    struct Glyph {
        Fixed advance = NotMeasured;  // NotQuick for a character kept off the quick road
        Fixed overhang = 0;           // how far its ink reaches past its advance on the right
    };

    bool QuickWidth(const QString& text, Fixed& width);
    const Glyph& GlyphOf(char16_t c);
    Fixed Kerning(char16_t left, char16_t right);
    Fixed MeasureKerning(char16_t left, char16_t right);
    int GlyphCount(const QString& text) const;

    std::unique_ptr<TLabel> label_;
    const QWidget* context_;
    QFont font_;
    QFontMetricsF metrics_;
    QRawFont rawFont_;
    std::vector<Glyph> glyphs_;
    std::vector<Fixed> latinKerning_;  // pairs of characters below U+0100, looked up most
    std::unordered_map<std::uint32_t, Fixed> kerning_;  // the other pairs
    std::string lastCaption_;  // captions often repeat (an extension on every row)
    QSize lastSize_;
    int lineHeight_ = -1;
    std::int64_t quickAnswers_ = 0;
    bool quickFailed_ = false;
};

} // namespace redumiro
