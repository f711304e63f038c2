// From a decoder's samples to the program's 8-bit blue-green-red pixels: the one rounding of
// deeper samples to 8 bits and the one way transparency is laid over white, for every format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace redumiro {

// A sample of `bits` bits (1 to 16; its largest value max = 2^bits - 1) as an 8-bit one:
// round(value x 255 / max). max is odd, so value x 255 / max never lies halfway between two
// whole numbers and the rounding has no ties to break. 8-bit samples stay as they are; a 10-bit
// 512 gives 128, a 16-bit 32896 gives 128. Values above max are taken as max.
std::uint8_t ScaleSample(std::uint32_t value, int bits);

// A colour sample `colour` with its opacity `alpha` (both of `bits` bits, 0 transparent, max
// opaque), laid over white and given as 8 bits: round(255 x (colour x alpha + max x (max -
// alpha)) / max^2), the straight-alpha "over" with white behind, rounded once at the end; max^2
// is odd, so again no ties. Opaque gives ScaleSample(colour, bits), transparent gives 255.
std::uint8_t OverWhite(std::uint32_t colour, std::uint32_t alpha, int bits);

// The same for a colour already multiplied by its alpha: round(255 x (colour + max - alpha) /
// max), at most 255 (a colour larger than its alpha, which no sound file has, gives white).
std::uint8_t PremultipliedOverWhite(std::uint32_t colour, std::uint32_t alpha, int bits);

// How a row of decoded samples is laid out.
struct TSampleLayout {
    int channels = 3;        // 1 grey, 2 grey + alpha, 3 red-green-blue, 4 red-green-blue-alpha
    int bits = 8;            // significant bits of each sample, 1 to 16
    bool wide = false;       // samples take two bytes (else one)
    bool bigEndian = false;  // byte order of two-byte samples
    bool premultiplied = false;
};

// Turns rows of decoded samples into blue-green-red rows with the rules above: grey gives equal
// blue, green and red; alpha is laid over white. Tables are made once per layout, so a row costs
// a lookup per sample for every layout but deep samples with alpha.
class TSampleConverter {
public:
    explicit TSampleConverter(const TSampleLayout& layout);
    // `width` pixels of `samples` into `bgr` (3 x width bytes).
    void Convert(const std::uint8_t* samples, int width, std::uint8_t* bgr) const;

private:
    std::uint32_t Sample(const std::uint8_t* samples, std::size_t index) const;
    std::uint8_t Over(std::uint32_t colour, std::uint32_t alpha) const;

    TSampleLayout layout_;
    std::vector<std::uint8_t> scaled_;  // ScaleSample of every value, for opaque layouts
    std::vector<std::uint8_t> over_;    // OverWhite (or its premultiplied form) of 8-bit pairs
};

} // namespace redumiro
