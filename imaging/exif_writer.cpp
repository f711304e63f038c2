#include "exif_writer.h"

#include "exif_tags.h"

#include <cassert>

namespace redumiro {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// One IFD being put together: its entries, added in the order of their tags, and their values.
class TIfdWriter {
public:
    void Text(std::uint16_t tag, const std::string& text)
    {
        if (text.empty())
            return;
        std::vector<std::uint8_t> value(text.begin(), text.end());
        value.push_back(0);
        const auto count = static_cast<std::uint32_t>(value.size());
        Add(tag, kTiffAscii, count, std::move(value));
    }
    void Short(std::uint16_t tag, const std::optional<std::uint16_t>& number)
    {
        if (!number)
            return;
        std::vector<std::uint8_t> value;
        Put16(value, *number);
        Add(tag, kTiffShort, 1, std::move(value));
    }
    void Long(std::uint16_t tag, std::uint32_t number)
    {
        std::vector<std::uint8_t> value;
        Put32(value, number);
        Add(tag, kTiffLong, 1, std::move(value));
    }
    void Rational(std::uint16_t tag, const std::optional<TRational>& rational)
    {
        if (!rational)
            return;
        std::vector<std::uint8_t> value;
        Put32(value, rational->numerator);
        Put32(value, rational->denominator);
        Add(tag, kTiffRational, 1, std::move(value));
    }
    void Undefined(std::uint16_t tag, std::vector<std::uint8_t> bytes)
    {
        const auto count = static_cast<std::uint32_t>(bytes.size());
        Add(tag, kTiffUndefined, count, std::move(bytes));
    }

    // Bytes the IFD takes with the values that do not fit in their entries, each of those
    // starting on an even offset, as TIFF asks.
    std::size_t Size() const
    {
        std::size_t size = 2 + 12 * entries_.size() + 4;
        for (const TEntry& e : entries_)
            if (e.value.size() > 4)
                size += e.value.size() + e.value.size() % 2;
        return size;
    }

    // Appends the IFD to `tiff`, where it starts at its current end; no next IFD.
    void WriteTo(std::vector<std::uint8_t>& tiff) const
    {
        const std::size_t start = tiff.size();
        assert(start % 2 == 0);
        std::size_t valueAt = start + 2 + 12 * entries_.size() + 4;
        Put16(tiff, static_cast<std::uint32_t>(entries_.size()));
        for (const TEntry& e : entries_) {
            Put16(tiff, e.tag);
            Put16(tiff, e.type);
            Put32(tiff, e.count);
            if (e.value.size() > 4) {
                Put32(tiff, static_cast<std::uint32_t>(valueAt));
                valueAt += e.value.size() + e.value.size() % 2;
            } else {
                // A value of up to four bytes sits in the entry, left-justified.
                tiff.insert(tiff.end(), e.value.begin(), e.value.end());
                tiff.insert(tiff.end(), 4 - e.value.size(), 0);
            }
        }
        Put32(tiff, 0);
        for (const TEntry& e : entries_) {
            if (e.value.size() <= 4)
                continue;
            tiff.insert(tiff.end(), e.value.begin(), e.value.end());
            if (e.value.size() % 2 != 0)
                tiff.push_back(0);
        }
        assert(tiff.size() == start + Size());
    }

private:
    struct TEntry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::vector<std::uint8_t> value;
    };

    void Add(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::vector<std::uint8_t> value)
    {
        assert(entries_.empty() || entries_.back().tag < tag);
        entries_.push_back({tag, type, count, std::move(value)});
    }

    std::vector<TEntry> entries_;
};

const TExifMoment kNoMoment;

} // namespace

std::vector<std::uint8_t> ExifPayload(const TExifFields& fields, int width, int height)
{
    assert(width >= 0 && height >= 0);
    if (fields == TExifFields{})
        return {};
    const TExifMoment& modified = fields.modified.value_or(kNoMoment);
    const TExifMoment& original = fields.original.value_or(kNoMoment);
    const TExifMoment& digitized = fields.digitized.value_or(kNoMoment);

    TIfdWriter exif;
    exif.Rational(kTagExposureTime, fields.exposureTime);
    exif.Rational(kTagFNumber, fields.fNumber);
    exif.Short(kTagIso, fields.iso);
    // The version that has the offset tags.
    exif.Undefined(kTagExifVersion, {'0', '2', '3', '2'});
    exif.Text(kTagDateTimeOriginal, original.dateTime);
    exif.Text(kTagDateTimeDigitized, digitized.dateTime);
    exif.Text(kTagOffsetTime, modified.offset);
    exif.Text(kTagOffsetTimeOriginal, original.offset);
    exif.Text(kTagOffsetTimeDigitized, digitized.offset);
    exif.Rational(kTagFocalLength, fields.focalLength);
    exif.Text(kTagSubSecTime, modified.subSeconds);
    exif.Text(kTagSubSecTimeOriginal, original.subSeconds);
    exif.Text(kTagSubSecTimeDigitized, digitized.subSeconds);
    exif.Long(kTagPixelXDimension, static_cast<std::uint32_t>(width));
    exif.Long(kTagPixelYDimension, static_cast<std::uint32_t>(height));
    exif.Text(kTagLensMake, fields.lensMake);
    exif.Text(kTagLensModel, fields.lensModel);

    TIfdWriter ifd0;
    ifd0.Text(kTagMake, fields.make);
    ifd0.Text(kTagModel, fields.model);
    ifd0.Text(kTagDateTime, modified.dateTime);
    // The EXIF IFD follows IFD0 and its values. Its place is IFD0's last entry, which adds 12
    // bytes to IFD0 and nothing to its values (a LONG fits in the entry).
    const std::size_t ifd0At = 8;
    const std::size_t exifAt = ifd0At + ifd0.Size() + 12;
    ifd0.Long(kTagExifIfd, static_cast<std::uint32_t>(exifAt));

    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0};
    Put32(tiff, ifd0At);
    ifd0.WriteTo(tiff);
    assert(tiff.size() == exifAt);
    exif.WriteTo(tiff);

    std::vector<std::uint8_t> payload(std::begin(kExifHeader), std::end(kExifHeader));
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    // A JPEG segment holds at most 65533 bytes of payload; the kept texts are far shorter.
    assert(payload.size() <= 65533);
    return payload;
}

} // namespace redumiro
