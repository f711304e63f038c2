// EXIF blocks built entry by entry, sound or broken on purpose, in either byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace redumiro::testing {

// A TIFF structure: the header, IFD0 and the IFDs added after it, in that order, each followed
// by the values too long for its entries. Entries stay in the order they are added (duplicates
// and disorder allowed), so a test can build what a careless or hostile writer would.
class TiffBuilder {
public:
    explicit TiffBuilder(bool bigEndian = false);

    // Adds an IFD and gives its number; IFD0 is number 0 and exists from the start.
    int AddIfd();

    // An entry whose value is `value`, bytes as stored (in the block's byte order): in the entry
    // when it has at most four bytes, else after the IFD, the entry holding its offset.
    TiffBuilder& Entry(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                       std::vector<std::uint8_t> value);
    // An entry written as given: its last four bytes hold `field`, whatever type and count say
    // (an offset past the end, a count that overflows...).
    TiffBuilder& RawEntry(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t field);

    TiffBuilder& Text(int ifd, std::uint16_t tag, const std::string& text);  // ASCII, its NUL counted
    TiffBuilder& Short(int ifd, std::uint16_t tag, std::uint16_t value);
    TiffBuilder& Long(int ifd, std::uint16_t tag, std::uint32_t value);
    TiffBuilder& Rational(int ifd, std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator);
    // An entry holding the offset of IFD `target` (the EXIF, GPS or interoperability IFD) as
    // one value of `type`: LONG, as it should be, unless told otherwise.
    TiffBuilder& Pointer(int ifd, std::uint16_t tag, int target, std::uint16_t type = 4);
    // IFD `ifd`'s link to the next IFD (IFD1 after IFD0); 0 unless set.
    TiffBuilder& Next(int ifd, int target);

    // Where IFD `ifd` starts in Tiff().
    std::uint32_t OffsetOf(int ifd) const;
    std::vector<std::uint8_t> Tiff() const;
    // "Exif\0\0" and Tiff(): the payload of a JPEG APP1 segment.
    std::vector<std::uint8_t> App1() const;

    // Values in the block's byte order.
    std::vector<std::uint8_t> U16(std::uint16_t value) const;
    std::vector<std::uint8_t> U32(std::uint32_t value) const;

private:
    struct TEntry {
        std::uint16_t tag, type;
        std::uint32_t count;
        std::vector<std::uint8_t> value;  // empty for a raw entry
        std::uint32_t field;              // raw entries only
        int pointsTo;                     // -1, or the IFD whose offset the entry holds
    };
    struct TIfd {
        std::vector<TEntry> entries;
        int next = -1;
    };
    std::size_t SizeOf(const TIfd& ifd) const;

    bool bigEndian_;
    std::vector<TIfd> ifds_;
};

} // namespace redumiro::testing
