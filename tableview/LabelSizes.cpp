#include "LabelSizes.h"

#include "TLabel.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace redumiro {

namespace {

// Printable Latin characters, where fonts kern pairs and at most join some into ligatures
// (which keep a caption off the quick road). The soft hyphen shows only at a line's end.
constexpr char16_t FirstQuick = 0x20;
constexpr char16_t EndQuick = 0x250;
constexpr std::size_t LatinEnd = 0x100;
constexpr std::size_t LatinPairs = LatinEnd * LatinEnd;
bool MayBeQuick(char16_t c)
{
    return c >= FirstQuick && c < EndQuick && !(c >= 0x7F && c < 0xA0) && c != 0xAD;
}

// A label lays its caption out in a line 2000 pixels wide; nothing near that goes the quick road.
constexpr std::int64_t WidestQuick = 1800 * 64;

// The first quick answers are all checked against the label, then one in so many.
constexpr std::int64_t CheckedFirst = 8;
constexpr std::int64_t CheckEvery = 512;

std::int64_t ToFixed(qreal pixels) { return std::llround(pixels * 64); }

} // namespace

TLabelSizes::TLabelSizes(QWidget& context)
    : label_(std::make_unique<TLabel>(nullptr)), context_(&context), font_(context.font()),
      metrics_(font_, &context), rawFont_(QRawFont::fromFont(font_)), glyphs_(EndQuick),
      latinKerning_(LatinPairs, NotMeasured)
{
    // As a hidden child of the context the label takes the font and screen of the labels it
    // stands for.
    label_->setParent(&context);
    label_->hide();
}

TLabelSizes::~TLabelSizes() = default;

QSize TLabelSizes::LabelSizeOf(std::string_view caption)
{
    label_->SetCaption(std::string(caption));
    return label_->size();
}

QSize TLabelSizes::SizeOf(std::string_view caption)
{
    if (caption == lastCaption_ && lastSize_.isValid())
        return lastSize_;
    Fixed width = 0;
    const QString text = QString::fromLocal8Bit(caption.data(), static_cast<qsizetype>(caption.size()));
    QSize size;
    if (!QuickWidth(text, width)) {
        size = LabelSizeOf(caption);
    } else {
        size = QSize(static_cast<int>((width + 63) / 64), lineHeight_);
        if (lineHeight_ < 0 || quickAnswers_ < CheckedFirst || quickAnswers_ % CheckEvery == 0) {
            const QSize real = LabelSizeOf(caption);
            if (lineHeight_ < 0) {
                lineHeight_ = real.height();
                size.setHeight(lineHeight_);
            }
            if (real != size) {
                quickFailed_ = true;
                size = real;
            }
        }
        if (!quickFailed_)
            ++quickAnswers_;
    }
    lastCaption_.assign(caption);
    lastSize_ = size;
    return size;
}

bool TLabelSizes::QuickWidth(const QString& text, Fixed& width)
{
    if (quickFailed_ || text.isEmpty())
        return false;
    Fixed sum = 0;
    char16_t previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!MayBeQuick(c))
            return false;
        const Glyph& glyph = GlyphOf(c);
        if (glyph.advance == NotQuick)
            return false;
        sum += glyph.advance;
        if (i > 0) {
            const Fixed kerning = Kerning(previous, c);
            if (kerning == NotQuick)
                return false;
            sum += kerning;
        }
        previous = c;
    }
    sum += GlyphOf(previous).overhang;
    if (sum > WidestQuick)
        return false;
    width = sum;
    return true;
}

const TLabelSizes::Glyph& TLabelSizes::GlyphOf(char16_t c)
{
    Glyph& glyph = glyphs_[c];
    if (glyph.advance != NotMeasured)
        return glyph;
    glyph.advance = NotQuick;
    const QString one(QChar{c});
    if (rawFont_.supportsCharacter(QChar{c}) && GlyphCount(one) == 1) {
        glyph.advance = ToFixed(metrics_.horizontalAdvance(one));
        glyph.overhang = std::max<Fixed>(0, -ToFixed(metrics_.rightBearing(QChar{c})));
    }
    return glyph;
}

TLabelSizes::Fixed TLabelSizes::Kerning(char16_t left, char16_t right)
{
    if (left < LatinEnd && right < LatinEnd) {
        Fixed& kerning = latinKerning_[static_cast<std::size_t>(left) * LatinEnd + right];
        if (kerning == NotMeasured)
            kerning = MeasureKerning(left, right);
        return kerning;
    }
    const std::uint32_t key = (static_cast<std::uint32_t>(left) << 16) | right;
    if (const auto found = kerning_.find(key); found != kerning_.end())
        return found->second;
    return kerning_.emplace(key, MeasureKerning(left, right)).first->second;
}

TLabelSizes::Fixed TLabelSizes::MeasureKerning(char16_t left, char16_t right)
{
    const QString pair = QString(QChar{left}) + QChar{right};
    // Two characters shaped into one glyph (a ligature) may shape differently again beside a
    // third.
    if (GlyphCount(pair) != 2)
        return NotQuick;
    return ToFixed(metrics_.horizontalAdvance(pair)) - GlyphOf(left).advance - GlyphOf(right).advance;
}

int TLabelSizes::GlyphCount(const QString& text) const
{
    QTextLayout layout(text, font_, context_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int count = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        count += static_cast<int>(run.glyphIndexes().size());
    return count;
}

} // namespace redumiro
