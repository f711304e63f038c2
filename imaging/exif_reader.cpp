#include "exif_reader.h"

#include "exif_tags.h"

#include <algorithm>
#include <cstring>

namespace redumiro {

namespace {

// The bytes of a TIFF structure, read in its byte order. Every read is checked against the end.
class TTiffView {
public:
    TTiffView(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    // Whether `size` bytes from `offset` lie inside the block. Nothing is added, so a huge
    // offset or size cannot wrap around into range.
    bool Holds(std::uint64_t offset, std::uint64_t size) const
    {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t size) const { return bytes_.subspan(offset, size); }
    std::size_t Size() const { return bytes_.size(); }

    std::uint16_t U16(std::size_t at) const
    {
        const std::uint8_t* p = bytes_.data() + at;
        return bigEndian_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    }
    std::uint32_t U32(std::size_t at) const
    {
        const std::uint32_t high = U16(at), low = U16(at + 2);
        return bigEndian_ ? high << 16 | low : low << 16 | high;
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_;
};

// One IFD entry whose value lies wholly inside the block.
struct TEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::size_t valueAt;  // where the value's bytes start
    std::size_t valueSize;
};

std::uint64_t TypeSize(std::uint16_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;           // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                           // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;         // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;                 // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
    }
}

// Calls `take` for each entry of the IFD at `offset` that lies inside the block and whose
// value does too; entries past the end of the block are never looked at, whatever the IFD's
// count claims.
template <typename Take>
void ForEachEntry(const TTiffView& tiff, std::uint32_t offset, Take take)
{
    if (!tiff.Holds(offset, 2))
        return;
    const std::size_t room = (tiff.Size() - offset - 2) / 12;
    const std::size_t count = std::min<std::size_t>(tiff.U16(offset), room);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + 2 + 12 * i;
        TEntry entry{tiff.U16(at), tiff.U16(at + 2), tiff.U32(at + 4), at + 8, 0};
        const std::uint64_t size = TypeSize(entry.type) * entry.count;
        if (size == 0)
            continue;
        if (size > 4) {
            const std::uint32_t valueOffset = tiff.U32(at + 8);
            if (!tiff.Holds(valueOffset, size))
                continue;
            entry.valueAt = valueOffset;
        }
        entry.valueSize = static_cast<std::size_t>(size);
        take(entry);
    }
}

// ---- Values and their forms ------------------------------------------------------------

// An ASCII value up to its first NUL, trailing spaces dropped; nullopt for another type.
std::optional<std::string> Text(const TTiffView& tiff, const TEntry& entry)
{
    if (entry.type != kTiffAscii)
        return std::nullopt;
    const auto bytes = tiff.Bytes(entry.valueAt, entry.valueSize);
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    std::string text(bytes.begin(), end);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

bool Digits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number written by the digits text[at, at + length); the caller checked they are digits.
int Number(std::string_view text, std::size_t at, std::size_t length)
{
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYY:MM:DD HH:MM:SS", a real day and time.
bool IsDate(std::string_view t)
{
    if (t.size() != 19 || t[4] != ':' || t[7] != ':' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return false;
    for (const std::size_t at : {0, 5, 8, 11, 14, 17})
        if (!Digits(t.substr(at, at == 0 ? 4 : 2)))
            return false;
    const int year = Number(t, 0, 4), month = Number(t, 5, 2), day = Number(t, 8, 2);
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
           Number(t, 11, 2) <= 23 && Number(t, 14, 2) <= 59 && Number(t, 17, 2) <= 59;
}

bool IsSubSeconds(std::string_view t)
{
    return !t.empty() && t.size() <= 9 && Digits(t);
}

// "+HH:MM" or "-HH:MM": the offsets in use lie between -12:00 and +14:00.
bool IsOffset(std::string_view t)
{
    return t.size() == 6 && (t[0] == '+' || t[0] == '-') && t[3] == ':' && Digits(t.substr(1, 2)) &&
           Digits(t.substr(4, 2)) && Number(t, 1, 2) <= 14 && Number(t, 4, 2) <= 59;
}

bool IsName(std::string_view t)
{
    return !t.empty() && t.size() <= 255 &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Sets `field` from the entry's text when it is unset and the text has the form `valid` asks.
void TakeText(std::string& field, const TTiffView& tiff, const TEntry& entry, bool (*valid)(std::string_view))
{
    if (!field.empty())
        return;
    if (const auto text = Text(tiff, entry); text && valid(*text))
        field = *text;
}

void TakeRational(std::optional<TRational>& field, const TTiffView& tiff, const TEntry& entry)
{
    if (field || entry.type != kTiffRational)
        return;
    const TRational value{tiff.U32(entry.valueAt), tiff.U32(entry.valueAt + 4)};
    if (value.numerator != 0 && value.denominator != 0)
        field = value;
}

// A moment's parts as found, each already checked; the moment exists when its date does.
struct TMomentParts {
    std::string dateTime, subSeconds, offset;

    std::optional<TExifMoment> Moment() const
    {
        if (dateTime.empty())
            return std::nullopt;
        return TExifMoment{dateTime, subSeconds, offset};
    }
};

struct TReading {
    TExifFields fields;
    TMomentParts modified, original, digitized;
};

void TakeIfd0Entry(TReading& r, const TTiffView& tiff, const TEntry& e)
{
    switch (e.tag) {
    case kTagMake: TakeText(r.fields.make, tiff, e, IsName); break;
    case kTagModel: TakeText(r.fields.model, tiff, e, IsName); break;
    case kTagDateTime: TakeText(r.modified.dateTime, tiff, e, IsDate); break;
    default: break;
    }
}

void TakeExifIfdEntry(TReading& r, const TTiffView& tiff, const TEntry& e)
{
    switch (e.tag) {
    case kTagExposureTime: TakeRational(r.fields.exposureTime, tiff, e); break;
    case kTagFNumber: TakeRational(r.fields.fNumber, tiff, e); break;
    case kTagFocalLength: TakeRational(r.fields.focalLength, tiff, e); break;
    case kTagIso:
        if (!r.fields.iso && e.type == kTiffShort && tiff.U16(e.valueAt) != 0)
            r.fields.iso = tiff.U16(e.valueAt);
        break;
    case kTagDateTimeOriginal: TakeText(r.original.dateTime, tiff, e, IsDate); break;
    case kTagDateTimeDigitized: TakeText(r.digitized.dateTime, tiff, e, IsDate); break;
    case kTagSubSecTime: TakeText(r.modified.subSeconds, tiff, e, IsSubSeconds); break;
    case kTagSubSecTimeOriginal: TakeText(r.original.subSeconds, tiff, e, IsSubSeconds); break;
    case kTagSubSecTimeDigitized: TakeText(r.digitized.subSeconds, tiff, e, IsSubSeconds); break;
    case kTagOffsetTime: TakeText(r.modified.offset, tiff, e, IsOffset); break;
    case kTagOffsetTimeOriginal: TakeText(r.original.offset, tiff, e, IsOffset); break;
    case kTagOffsetTimeDigitized: TakeText(r.digitized.offset, tiff, e, IsOffset); break;
    case kTagLensMake: TakeText(r.fields.lensMake, tiff, e, IsName); break;
    case kTagLensModel: TakeText(r.fields.lensModel, tiff, e, IsName); break;
    default: break;
    }
}

// The EXIF IFD's place, from IFD0's pointer (one LONG, or one IFD as TIFF/EP types it).
std::optional<std::uint32_t> ExifIfdOffset(const TTiffView& tiff, std::uint32_t ifd0)
{
    std::optional<std::uint32_t> found;
    ForEachEntry(tiff, ifd0, [&](const TEntry& e) {
        if (!found && e.tag == kTagExifIfd && e.count == 1 && (e.type == kTiffLong || e.type == kTiffIfd))
            found = tiff.U32(e.valueAt);
    });
    return found;
}

} // namespace

std::span<const std::uint8_t> ExifTiff(std::span<const std::uint8_t> block)
{
    if (block.size() >= sizeof kExifHeader && std::memcmp(block.data(), kExifHeader, sizeof kExifHeader) == 0)
        block = block.subspan(sizeof kExifHeader);
    if (block.size() < 8)
        return {};
    const bool intel = block[0] == 'I' && block[1] == 'I' && block[2] == 42 && block[3] == 0;
    const bool motorola = block[0] == 'M' && block[1] == 'M' && block[2] == 0 && block[3] == 42;
    return intel || motorola ? block : std::span<const std::uint8_t>();
}

TExifFields ReadExifFields(std::span<const std::uint8_t> block)
{
    block = ExifTiff(block);
    if (block.empty())
        return {};
    const TTiffView tiff(block, block[0] == 'M');
    const std::uint32_t ifd0 = tiff.U32(4);

    TReading r;
    ForEachEntry(tiff, ifd0, [&](const TEntry& e) { TakeIfd0Entry(r, tiff, e); });
    // An EXIF IFD that is IFD0 itself would only be read twice.
    if (const auto exifIfd = ExifIfdOffset(tiff, ifd0); exifIfd && *exifIfd != ifd0)
        ForEachEntry(tiff, *exifIfd, [&](const TEntry& e) { TakeExifIfdEntry(r, tiff, e); });

    r.fields.modified = r.modified.Moment();
    r.fields.original = r.original.Moment();
    r.fields.digitized = r.digitized.Moment();
    return r.fields;
}

} // namespace redumiro
