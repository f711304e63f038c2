/*
 * Converts decoded samples of 1 to 16 bits, grey or colour, with or without alpha, into 8-bit
 * blue-green-red pixels, with alpha laid over white. ScaleSample, OverWhite and
 * PremultipliedOverWhite do the exact integer arithmetic with one rounding each. TSampleConverter
 * works out its tables once in the constructor, then Convert reads each sample through Sample,
 * which handles byte width and order and clamps the value. The row is handled by channel count,
 * and opaque samples become a single table lookup. Deep samples with alpha have no table and go
 * through Over to the formulas.
 */
#include "samples.h"

#include <algorithm>
#include <cassert>

namespace redumiro {

namespace {

std::uint64_t MaxOf(int bits)
{
    assert(bits >= 1 && bits <= 16);
    // For example, 8 bits give 255 and 16 bits give 65535.
    return (std::uint64_t{1} << bits) - 1;
}

// round(numerator / denominator) for an odd denominator, where no quotient lies halfway.
std::uint8_t RoundedQuotient(std::uint64_t numerator, std::uint64_t denominator)
{
    // Adding half the denominator before the integer division rounds to the nearest quotient. The
    // cap at 255 only matters when the premultiplied colour exceeds its alpha. Example:
    // ScaleSample(512, 10) gives (130560 + 511) / 1023 = 128.
    return static_cast<std::uint8_t>(std::min<std::uint64_t>((numerator + denominator / 2) / denominator, 255));
}

} // namespace

std::uint8_t ScaleSample(std::uint32_t value, int bits)
{
    const std::uint64_t max = MaxOf(bits);
    return RoundedQuotient(std::min<std::uint64_t>(value, max) * 255, max);
}

std::uint8_t OverWhite(std::uint32_t colour, std::uint32_t alpha, int bits)
{
    const std::uint64_t max = MaxOf(bits);
    const std::uint64_t c = std::min<std::uint64_t>(colour, max);
    const std::uint64_t a = std::min<std::uint64_t>(alpha, max);
    // Example, 8-bit black at alpha 128: 255 x (0 + 255 x 127) / 65025 is exactly 127. At 16 bits
    // the numerator stays near 2.2e12, well inside 64 bits.
    return RoundedQuotient(255 * (c * a + max * (max - a)), max * max);
}

std::uint8_t PremultipliedOverWhite(std::uint32_t colour, std::uint32_t alpha, int bits)
{
    const std::uint64_t max = MaxOf(bits);
    const std::uint64_t c = std::min<std::uint64_t>(colour, max);
    const std::uint64_t a = std::min<std::uint64_t>(alpha, max);
    return RoundedQuotient(255 * (c + max - a), max);
}

TSampleConverter::TSampleConverter(const TSampleLayout& layout) : layout_(layout)
{
    assert(layout.channels >= 1 && layout.channels <= 4);
    assert(layout.bits >= 1 && layout.bits <= 16 && (layout.wide || layout.bits <= 8));
    const bool alpha = layout.channels == 2 || layout.channels == 4;
    if (!alpha) {
        // One entry for every value the significant bits can hold: 65536 entries for 16-bit
        // samples. Sample's clamp keeps wide samples inside the table.
        const std::uint32_t values = std::uint32_t{1} << layout.bits;
        scaled_.resize(values);
        for (std::uint32_t v = 0; v < values; ++v)
            scaled_[v] = ScaleSample(v, layout.bits);
    } else if (layout.bits == 8) {
        // Indexed as alpha x 256 + colour, the same order Over reads it in.
        over_.resize(256 * 256);
        for (std::uint32_t a = 0; a < 256; ++a)
            for (std::uint32_t c = 0; c < 256; ++c)
                over_[a * 256 + c] = layout.premultiplied ? PremultipliedOverWhite(c, a, 8) : OverWhite(c, a, 8);
    }
}

std::uint32_t TSampleConverter::Sample(const std::uint8_t* samples, std::size_t index) const
{
    if (!layout_.wide)
        return samples[index];
    const std::uint8_t* p = samples + 2 * index;
    // The two bytes are joined into one value in the byte order the layout names. libpng hands
    // over big-endian samples.
    const std::uint32_t value = layout_.bigEndian ? (std::uint32_t{p[0]} << 8 | p[1]) : (std::uint32_t{p[1]} << 8 | p[0]);
    // Bits above the significant ones are not the picture's: a sound decoder leaves them clear.
    return std::min<std::uint32_t>(value, static_cast<std::uint32_t>(MaxOf(layout_.bits)));
}

std::uint8_t TSampleConverter::Over(std::uint32_t colour, std::uint32_t alpha) const
{
    // An empty table means the samples are not 8-bit, so the result is worked out directly each
    // time.
    if (!over_.empty())
        return over_[alpha * 256 + colour];
    return layout_.premultiplied ? PremultipliedOverWhite(colour, alpha, layout_.bits)
                                 : OverWhite(colour, alpha, layout_.bits);
}

void TSampleConverter::Convert(const std::uint8_t* samples, int width, std::uint8_t* bgr) const
{
    const auto pixels = static_cast<std::size_t>(width);
    // At 8 bits ScaleSample returns its value unchanged, so this path skips both Sample and the
    // table and only reverses the byte order.
    if (layout_.channels == 3 && !layout_.wide && layout_.bits == 8) {
        // The common case: 8-bit colour, only the order changes.
        for (std::size_t x = 0; x < pixels; ++x, samples += 3, bgr += 3) {
            bgr[0] = samples[2];
            bgr[1] = samples[1];
            bgr[2] = samples[0];
        }
        return;
    }
    const auto n = static_cast<std::size_t>(layout_.channels);
    switch (layout_.channels) {
    case 1:
        for (std::size_t x = 0; x < pixels; ++x, bgr += 3)
            bgr[0] = bgr[1] = bgr[2] = scaled_[Sample(samples, x)];
        return;
    case 2:
        for (std::size_t x = 0; x < pixels; ++x, bgr += 3)
            bgr[0] = bgr[1] = bgr[2] = Over(Sample(samples, 2 * x), Sample(samples, 2 * x + 1));
        return;
    case 3:
        // The decoded order is red, green, blue, which is reversed into bgr. This case is reached
        // only for wide samples or samples that are not 8-bit.
        for (std::size_t x = 0, at = 0; x < pixels; ++x, at += n, bgr += 3) {
            bgr[0] = scaled_[Sample(samples, at + 2)];
            bgr[1] = scaled_[Sample(samples, at + 1)];
            bgr[2] = scaled_[Sample(samples, at)];
        }
        return;
    default:
        for (std::size_t x = 0, at = 0; x < pixels; ++x, at += n, bgr += 3) {
            // Alpha is read once per pixel and shared by all three colours.
            const std::uint32_t alpha = Sample(samples, at + 3);
            bgr[0] = Over(Sample(samples, at + 2), alpha);
            bgr[1] = Over(Sample(samples, at + 1), alpha);
            bgr[2] = Over(Sample(samples, at), alpha);
        }
    }
}

} // namespace redumiro
