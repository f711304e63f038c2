/*
 * Builds TIFF and EXIF blocks from entries kept per IFD in insertion order, and writes bytes only
 * when Tiff() or App1() is called. The layout is fixed: the 8-byte header, then each IFD in number
 * order, each followed by its out-of-line values. Because of that layout, OffsetOf can work out
 * where any IFD starts from the sizes of the IFDs before it. This lets Pointer and Next refer to
 * IFDs by number, including later ones. Every multi-byte number goes through U16 and U32, which
 * use the byte order chosen at construction.
 */
#include "exif_fixtures.h"

#include <cassert>

namespace redumiro::testing {

// ifds_(1) creates IFD0, so IFD number 0 can be used without calling AddIfd.
TiffBuilder::TiffBuilder(bool bigEndian) : bigEndian_(bigEndian), ifds_(1) {}

int TiffBuilder::AddIfd()
{
    ifds_.emplace_back();
    return static_cast<int>(ifds_.size()) - 1;
}

TiffBuilder& TiffBuilder::Entry(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                                std::vector<std::uint8_t> value)
{
    // at() throws std::out_of_range for an IFD number that was never added; pointsTo -1 marks a
    // value entry, and field is not used for it.
    ifds_.at(static_cast<std::size_t>(ifd)).entries.push_back({tag, type, count, std::move(value), 0, -1});
    return *this;
}

TiffBuilder& TiffBuilder::RawEntry(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                                   std::uint32_t field)
{
    ifds_.at(static_cast<std::size_t>(ifd)).entries.push_back({tag, type, count, {}, field, -1});
    return *this;
}

TiffBuilder& TiffBuilder::Text(int ifd, std::uint16_t tag, const std::string& text)
{
    std::vector<std::uint8_t> value(text.begin(), text.end());
    value.push_back(0);
    // The count includes the NUL: "Canon" gives 6 bytes and count 6, which is more than four, so
    // the value is stored after the IFD.
    const auto count = static_cast<std::uint32_t>(value.size());
    return Entry(ifd, tag, 2, count, std::move(value));
}

TiffBuilder& TiffBuilder::Short(int ifd, std::uint16_t tag, std::uint16_t value)
{
    return Entry(ifd, tag, 3, 1, U16(value));
}

TiffBuilder& TiffBuilder::Long(int ifd, std::uint16_t tag, std::uint32_t value)
{
    return Entry(ifd, tag, 4, 1, U32(value));
}

TiffBuilder& TiffBuilder::Rational(int ifd, std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator)
{
    std::vector<std::uint8_t> value = U32(numerator);
    const std::vector<std::uint8_t> second = U32(denominator);
    value.insert(value.end(), second.begin(), second.end());
    // The numerator comes first; the value is always eight bytes, so it is always stored out of
    // line.
    return Entry(ifd, tag, 5, 1, std::move(value));
}

TiffBuilder& TiffBuilder::Pointer(int ifd, std::uint16_t tag, int target, std::uint16_t type)
{
    ifds_.at(static_cast<std::size_t>(ifd)).entries.push_back({tag, type, 1, {}, 0, target});
    return *this;
}

TiffBuilder& TiffBuilder::Next(int ifd, int target)
{
    ifds_.at(static_cast<std::size_t>(ifd)).next = target;
    return *this;
}

std::size_t TiffBuilder::SizeOf(const TIfd& ifd) const
{
    // 2 bytes of entry count, 12 per entry and 4 for the next link, then each value longer than
    // four bytes padded to an even length: two entries with 5-byte and 2-byte values give 2+24+4+6
    // = 36.
    std::size_t size = 2 + 12 * ifd.entries.size() + 4;
    for (const TEntry& e : ifd.entries)
        if (e.value.size() > 4)
            size += e.value.size() + e.value.size() % 2;
    return size;
}

std::uint32_t TiffBuilder::OffsetOf(int ifd) const
{
    // IFD0 starts right after the 8-byte header.
    std::size_t offset = 8;
    for (int i = 0; i < ifd; ++i)
        offset += SizeOf(ifds_.at(static_cast<std::size_t>(i)));
    return static_cast<std::uint32_t>(offset);
}

std::vector<std::uint8_t> TiffBuilder::Tiff() const
{
    std::vector<std::uint8_t> out = {bigEndian_ ? std::uint8_t{'M'} : std::uint8_t{'I'},
                                     bigEndian_ ? std::uint8_t{'M'} : std::uint8_t{'I'}};
    const auto append = [&out](const std::vector<std::uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
    append(U16(42));
    append(U32(8));
    for (std::size_t i = 0; i < ifds_.size(); ++i) {
        const TIfd& ifd = ifds_[i];
        // Out-of-line values start right after this IFD's next link, in entry order, so the
        // offsets handed out here match where the second loop appends them.
        std::size_t valueAt = out.size() + 2 + 12 * ifd.entries.size() + 4;
        append(U16(static_cast<std::uint16_t>(ifd.entries.size())));
        for (const TEntry& e : ifd.entries) {
            append(U16(e.tag));
            append(U16(e.type));
            append(U32(e.count));
            if (e.pointsTo >= 0) {
                append(U32(OffsetOf(e.pointsTo)));
            } else if (e.value.empty()) {
                append(U32(e.field));
            } else if (e.value.size() <= 4) {
                append(e.value);
                // Short values sit at the start of the 4-byte field and are zero-padded.
                out.insert(out.end(), 4 - e.value.size(), 0);
            } else {
                append(U32(static_cast<std::uint32_t>(valueAt)));
                valueAt += e.value.size() + e.value.size() % 2;
            }
        }
        // A next of -1 writes 0, which ends the chain.
        append(U32(ifd.next >= 0 ? OffsetOf(ifd.next) : 0));
        for (const TEntry& e : ifd.entries) {
            if (e.value.size() <= 4)
                continue;
            append(e.value);
            if (e.value.size() % 2 != 0)
                out.push_back(0);
        }
        // Checks that the bytes written match what OffsetOf and SizeOf predicted, since Pointer
        // and Next offsets were taken from those predictions; this only runs when NDEBUG is not
        // defined.
        assert(out.size() == OffsetOf(static_cast<int>(i)) + SizeOf(ifd));
    }
    return out;
}

std::vector<std::uint8_t> TiffBuilder::App1() const
{
    std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<std::uint8_t> tiff = Tiff();
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

std::vector<std::uint8_t> TiffBuilder::U16(std::uint16_t value) const
{
    const auto high = static_cast<std::uint8_t>(value >> 8), low = static_cast<std::uint8_t>(value);
    return bigEndian_ ? std::vector<std::uint8_t>{high, low} : std::vector<std::uint8_t>{low, high};
}

std::vector<std::uint8_t> TiffBuilder::U32(std::uint32_t value) const
{
    // Little-endian puts the low half first: 0x00010002 gives 02 00 01 00, and big-endian gives 00
    // 01 00 02.
    std::vector<std::uint8_t> out = U16(static_cast<std::uint16_t>(bigEndian_ ? value >> 16 : value));
    const std::vector<std::uint8_t> second = U16(static_cast<std::uint16_t>(bigEndian_ ? value : value >> 16));
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

} // namespace redumiro::testing
