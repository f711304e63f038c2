/*
 * Tests ReadExifFields on blocks built with TiffBuilder by comparing the TExifFields it returns
 * with what each case expects. The value cases start from a block whose IFD0 points to an empty
 * EXIF IFD. Each adds one kind of entry and checks that ill-formed dates, sub-seconds, offsets,
 * names, rationals and ISO values are dropped while the rest is kept. The structure cases pass raw
 * or patched bytes with bad offsets, counts, types and looping links. A last test cuts the camera
 * block at every length and uses IsPartOf to check that only values from the whole block come
 * back.
 */
#include "exif_fixtures.h"
#include "exif_reader.h"
#include "exif_test_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

namespace redumiro {
namespace {

using testing::CameraBlock;
using testing::CameraFields;
using testing::TiffBuilder;

// Each byte order is read both with the APP1 header in front and as the bare TIFF structure, so
// the one function must accept either form and give CameraFields exactly.
TEST(ReadExifFields, ReadsEveryKeptFieldInBothByteOrdersWithOrWithoutTheApp1Header)
{
    for (const bool bigEndian : {false, true}) {
        const TiffBuilder block = CameraBlock(bigEndian);
        EXPECT_EQ(ReadExifFields(block.App1()), CameraFields()) << (bigEndian ? "MM" : "II") << ", APP1";
        EXPECT_EQ(ReadExifFields(block.Tiff()), CameraFields()) << (bigEndian ? "MM" : "II") << ", TIFF";
    }
}

// Each case adds entries to IFD0 (0) and the EXIF IFD (1) of an otherwise empty block; a field
// that is not well formed is left out, the rest is kept.
struct ValueCase {
    // Becomes the test's name through the lambda at the end of INSTANTIATE_TEST_SUITE_P, so it
    // must be unique and hold only letters, digits and underscores.
    const char* name;
    std::function<void(TiffBuilder&)> add;
    std::function<void(TExifFields&)> expect;  // applied to empty fields
};

// The defaults leave sub-seconds and offset empty, which is how an expected moment without those
// parts is written.
void Original(TExifFields& f, const char* date, const char* subSeconds = "", const char* offset = "")
{
    f.original = TExifMoment{date, subSeconds, offset};
}

class ExifValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ExifValues, KeepsOnlyWellFormedValues)
{
    TiffBuilder b;
    // AddIfd is evaluated before Pointer runs, so the EXIF IFD exists before IFD0 points to it;
    // every case starts from this otherwise empty pair of IFDs.
    b.Pointer(0, 0x8769, b.AddIfd());
    GetParam().add(b);
    TExifFields expected;
    // expect edits default fields, so a case whose lambda writes nothing asserts that every field
    // comes back absent.
    GetParam().expect(expected);
    EXPECT_EQ(ReadExifFields(b.App1()), expected);
}

// The date most cases use; it is 19 characters long, which DateWithoutNul and DateEndsAtNul rely
// on when slicing it, and kDate + 20 takes its NUL too.
constexpr const char* kDate = "2023:07:14 18:05:09";

// text points at a string literal in every call, so the captured pointer outlives both lambdas;
// when kept is false the expected fields stay empty.
ValueCase DateCase(const char* name, const char* text, bool kept)
{
    return {name, [text](TiffBuilder& b) { b.Text(1, 0x9003, text); },
            [text, kept](TExifFields& f) { if (kept) Original(f, text); }};
}

// Writes the date with an offset and sub-seconds next to it; the date is always expected, and each
// part only as keptSub and keptOffset give it.
ValueCase PartsCase(const char* name, const char* subSeconds, const char* offset, const char* keptSub,
                    const char* keptOffset)
{
    return {name, [=](TiffBuilder& b) { b.Text(1, 0x9003, kDate).Text(1, 0x9011, offset).Text(1, 0x9291, subSeconds); },
            [=](TExifFields& f) { Original(f, kDate, keptSub, keptOffset); }};
}

// text is a std::string so NameOf255 and NameOf256 can pass built strings; together they put the
// longest kept name at 255 characters.
ValueCase NameCase(const char* name, std::string text, bool kept)
{
    return {name, [text](TiffBuilder& b) { b.Text(0, 0x010F, text); },
            [text, kept](TExifFields& f) { if (kept) f.make = text; }};
}

// Among the date cases, calendar rules apply: 2024 is a leap year, 2023 and 1900 are not, April
// has 30 days, hours stop at 23 and seconds at 59, and dashes, a T, a trailing Z or a sign are
// refused. In IsoFirstOfTwo the first little-endian short is 0x40, 0x06, that is 0x0640 or 1600,
// and the second, 3200, is ignored; ISO stored as a LONG or equal to zero is dropped.
INSTANTIATE_TEST_SUITE_P(
    Exif, ExifValues,
    ::testing::Values(
        DateCase("PlainDate", kDate, true),
        DateCase("LeapDay", "2024:02:29 23:59:59", true),
        DateCase("NoLeapDay", "2023:02:29 10:00:00", false),
        DateCase("ThirtyFirstOfApril", "2023:04:31 10:00:00", false),
        DateCase("CenturyNotLeap", "1900:02:29 10:00:00", false),
        DateCase("ClockNeverSet", "0000:00:00 00:00:00", false),
        DateCase("Blank", "    :  :     :  :  ", false),
        DateCase("Hour24", "2023:07:14 24:00:00", false),
        DateCase("Second60", "2023:07:14 10:00:60", false),
        DateCase("Month13", "2023:13:14 10:00:00", false),
        DateCase("Dashes", "2023-07-14 10:00:00", false),
        DateCase("IsoT", "2023:07:14T10:00:00", false),
        DateCase("Short", "2023:07:14 10:00", false),
        DateCase("TrailingText", "2023:07:14 10:00:00Z", false),
        DateCase("SignInYear", "+023:07:14 10:00:00", false),
        DateCase("NotADate", "yesterday, at tea time", false),
        ValueCase{"TrailingSpacesDropped", [](TiffBuilder& b) { b.Text(1, 0x9003, std::string(kDate) + "  "); },
                  [](TExifFields& f) { Original(f, kDate); }},
        ValueCase{"DateWithoutNul", [](TiffBuilder& b) { b.Entry(1, 0x9003, 2, 19, {kDate, kDate + 19}); },
                  [](TExifFields& f) { Original(f, kDate); }},
        ValueCase{"DateEndsAtNul",
                  [](TiffBuilder& b) {
                      // The count of 22 covers the date, a NUL and two letters; the reader is
                      // expected to stop at the NUL and drop what follows.
                      std::vector<std::uint8_t> v(kDate, kDate + 19);
                      v.insert(v.end(), {0, 'x', 'y'});
                      b.Entry(1, 0x9003, 2, 22, v);
                  },
                  [](TExifFields& f) { Original(f, kDate); }},
        ValueCase{"DateStoredAsUndefined", [](TiffBuilder& b) { b.Entry(1, 0x9003, 7, 20, {kDate, kDate + 20}); },
                  [](TExifFields&) {}},
        ValueCase{"DateInTheWrongIfd", [](TiffBuilder& b) { b.Text(0, 0x9003, kDate); }, [](TExifFields&) {}},
        ValueCase{"FirstWellFormedOfTwo",
                  [](TiffBuilder& b) { b.Text(1, 0x9003, "garbage").Text(1, 0x9003, kDate).Text(1, 0x9003, "2001:01:01 00:00:00"); },
                  [](TExifFields& f) { Original(f, kDate); }},
        PartsCase("PartsKept", "123", "+02:00", "123", "+02:00"),
        PartsCase("WestOfGreenwich", "9", "-03:30", "9", "-03:30"),
        PartsCase("FarthestOffsets", "123456789", "+14:00", "123456789", "+14:00"),
        PartsCase("TenDigitFraction", "1234567890", "+2:00", "", ""),
        PartsCase("FractionWithLetter", "12a", "02:00", "", ""),
        PartsCase("FractionWithDot", ".5", "+15:00", "", ""),
        PartsCase("BlankParts", "   ", "   :  ", "", ""),
        PartsCase("OffsetMinutes60", "", "+01:60", "", ""),
        ValueCase{"PartsWithoutTheirDate",
                  [](TiffBuilder& b) { b.Text(1, 0x9011, "+02:00").Text(1, 0x9291, "123").Text(1, 0x9292, "5"); },
                  [](TExifFields&) {}},
        ValueCase{"EachMomentItsOwnParts",
                  [](TiffBuilder& b) {
                      // The IFD0 date becomes modified and the EXIF IFD one digitized; the offset
                      // must attach to modified and the sub-seconds to digitized, never to
                      // original.
                      b.Text(0, 0x0132, kDate).Text(1, 0x9004, kDate).Text(1, 0x9010, "+01:00").Text(1, 0x9292, "7");
                  },
                  [](TExifFields& f) {
                      // Modified gets only the offset and digitized only the sub-seconds, which
                      // shows each part is matched to its own moment.
                      f.modified = TExifMoment{kDate, "", "+01:00"};
                      f.digitized = TExifMoment{kDate, "7", ""};
                  }},
        NameCase("Name", "NIKON CORPORATION", true),
        NameCase("NameOf255", std::string(255, 'x'), true),
        NameCase("NameOf256", std::string(256, 'x'), false),
        NameCase("NameWithControlCharacter", "Can\x01on", false),
        NameCase("NameNotAscii", "C\xC3\xA1mara", false),
        NameCase("EmptyName", "", false),
        ValueCase{"NamePaddedWithSpaces", [](TiffBuilder& b) { b.Text(0, 0x0110, "OLYMPUS E-M1     "); },
                  [](TExifFields& f) { f.model = "OLYMPUS E-M1"; }},
        ValueCase{"NameStoredAsBytes", [](TiffBuilder& b) { b.Entry(0, 0x010F, 1, 6, {'C', 'a', 'n', 'o', 'n', 0}); },
                  [](TExifFields&) {}},
        ValueCase{"Rationals",
                  [](TiffBuilder& b) { b.Rational(1, 0x829A, 1, 8000).Rational(1, 0x829D, 14, 10).Rational(1, 0x920A, 0xFFFFFFFF, 1); },
                  [](TExifFields& f) {
                      // Rationals are kept unreduced, so 14/10 stays 14/10; the largest 32-bit
                      // numerator survives, while the next case shows a zero on either side drops
                      // the value.
                      f.exposureTime = TRational{1, 8000};
                      f.fNumber = TRational{14, 10};
                      f.focalLength = TRational{0xFFFFFFFF, 1};
                  }},
        ValueCase{"RationalsWithZero",
                  [](TiffBuilder& b) { b.Rational(1, 0x829A, 1, 0).Rational(1, 0x829D, 0, 1).Rational(1, 0x920A, 0, 0); },
                  [](TExifFields&) {}},
        ValueCase{"SignedRational",
                  [](TiffBuilder& b) { b.Entry(1, 0x829A, 10, 1, {1, 0, 0, 0, 100, 0, 0, 0}); }, [](TExifFields&) {}},
        ValueCase{"RationalOfNoValues", [](TiffBuilder& b) { b.RawEntry(1, 0x829D, 5, 0, 0); }, [](TExifFields&) {}},
        ValueCase{"IsoFirstOfTwo", [](TiffBuilder& b) { b.Entry(1, 0x8827, 3, 2, {0x40, 0x06, 0x80, 0x0C}); },
                  [](TExifFields& f) { f.iso = 1600; }},
        ValueCase{"IsoZero", [](TiffBuilder& b) { b.Short(1, 0x8827, 0); }, [](TExifFields&) {}},
        ValueCase{"IsoAsLong", [](TiffBuilder& b) { b.Long(1, 0x8827, 200); }, [](TExifFields&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Broken structure: what lies inside the block and was reached safely is kept, the rest is left
// out, and nothing is read outside the block (the sanitizer build checks that).
struct StructureCase {
    const char* name;
    // Given to ReadExifFields as is, with or without the APP1 header as the case builds it.
    std::vector<std::uint8_t> block;
    TExifFields expected;
};

TExifFields MakeOnly(const char* make)
{
    TExifFields f;
    f.make = make;
    return f;
}

// The expected fields when both the make and the original date survive, with no sub-seconds or
// offset.
TExifFields MakeAndDate(const char* make, const char* date)
{
    TExifFields f = MakeOnly(make);
    f.original = TExifMoment{date, "", ""};
    return f;
}

// Writes the offset low byte first into bytes 4 to 7 of the TIFF header, so it only fits
// little-endian blocks such as those a default TiffBuilder gives.
std::vector<std::uint8_t> WithIfd0At(std::vector<std::uint8_t> tiff, std::uint32_t offset)
{
    for (int i = 0; i < 4; ++i)
        tiff[4 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    return tiff;
}

// Assumes IFD0 starts at byte 8, right after the header, and patches its two-byte entry count low
// byte first.
std::vector<std::uint8_t> WithIfd0Count(std::vector<std::uint8_t> tiff, std::uint16_t count)
{
    tiff[8] = static_cast<std::uint8_t>(count);
    tiff[9] = static_cast<std::uint8_t>(count >> 8);
    return tiff;
}

// Built once, when the suite is instantiated; each case's expected fields are what lies inside the
// block and is reached before any damage.
std::vector<StructureCase> StructureCases()
{
    std::vector<StructureCase> cases;
    const auto add = [&cases](const char* name, std::vector<std::uint8_t> block, TExifFields expected) {
        cases.push_back({name, std::move(block), std::move(expected)});
    };
    TiffBuilder sound;
    const int exif = sound.AddIfd();
    sound.Text(0, 0x010F, "Canon").Pointer(0, 0x8769, exif).Text(exif, 0x9003, kDate);
    add("Sound", sound.Tiff(), MakeAndDate("Canon", kDate));
    add("Empty", {}, {});
    add("OnlyTheApp1Header", {'E', 'x', 'i', 'f', 0, 0}, {});
    add("NotTiff", {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}, {});
    add("MixedByteOrder", {'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0}, {});
    // An offset just under 2^32 leaves nothing readable, so no field at all is expected.
    add("Ifd0PastTheEnd", WithIfd0At(sound.Tiff(), 0xFFFFFF00), {});
    // IFD0 at the last byte leaves room for neither the two-byte entry count nor any entry.
    add("Ifd0AtTheLastByte", WithIfd0At(sound.Tiff(), static_cast<std::uint32_t>(sound.Tiff().size() - 1)), {});
    {
        TiffBuilder b;
        b.Text(0, 0x010F, "Canon");
        // 65535 entries are far more than the block holds; the make in the first entry lies inside
        // and must still be read.
        add("Ifd0Claims65535Entries", WithIfd0Count(b.Tiff(), 0xFFFF), MakeOnly("Canon"));
    }
    {
        TiffBuilder b;
        const int e = b.AddIfd();
        // One entry claims 40 characters at an offset near 2^32, the other 256 at 0x7FFFFFFF; only
        // those two are dropped, and the make and date stay.
        b.Text(0, 0x010F, "Canon").RawEntry(0, 0x0110, 2, 40, 0xFFFFFFF0).Pointer(0, 0x8769, e);
        b.Text(e, 0x9003, kDate).RawEntry(e, 0xA434, 2, 0x100, 0x7FFFFFFF);
        add("ValuesPastTheEnd", b.Tiff(), MakeAndDate("Canon", kDate));
    }
    {
        // Counts whose byte size overflows 32 bits: 2^29 rationals are 2^32 bytes, which wraps
        // to 0; 2^32 - 1 characters from offset 8 would wrap the end past the block's start.
        TiffBuilder b;
        const int e = b.AddIfd();
        // Each huge count points at offset 8, inside the block, so these entries are left out only
        // because of their sizes; the make alone is kept.
        b.Text(0, 0x010F, "Canon").RawEntry(0, 0x0110, 2, 0xFFFFFFFF, 8).Pointer(0, 0x8769, e);
        b.RawEntry(e, 0x829A, 5, 0x20000000, 8).RawEntry(e, 0x9003, 2, 0xFFFFFFFF, 8);
        // 2^31 shorts are 2^32 bytes, which wraps to 0 like the rationals.
        b.RawEntry(e, 0x8827, 3, 0x80000000, 8);
        add("HugeCounts", b.Tiff(), MakeOnly("Canon"));
    }
    {
        TiffBuilder b;
        // The EXIF IFD's place is IFD0 itself, so its date must not be taken as the original one,
        // and IFD0 is also its own next IFD.
        b.Text(0, 0x010F, "Canon").Text(0, 0x9003, kDate).Pointer(0, 0x8769, 0).Next(0, 0);
        add("ExifIfdIsIfd0", b.Tiff(), MakeOnly("Canon"));
    }
    {
        // The EXIF IFD points to itself and to IFD0 as GPS and next IFD: read once each.
        TiffBuilder b;
        const int e = b.AddIfd();
        // Next(0, e) makes the EXIF IFD also IFD0's next IFD, one more way to reach it besides its
        // own links.
        b.Text(0, 0x010F, "Canon").Pointer(0, 0x8769, e).Next(0, e);
        b.Pointer(e, 0x8769, e).Pointer(e, 0x8825, 0).Pointer(e, 0xA005, e).Text(e, 0x9003, kDate).Next(e, 0);
        add("LinksThatLoop", b.Tiff(), MakeAndDate("Canon", kDate));
    }
    {
        TiffBuilder b;
        // Type 4 with count 1 is a well-typed place, but it points near 2^32, so nothing of the
        // EXIF IFD is read.
        b.Text(0, 0x010F, "Canon").RawEntry(0, 0x8769, 4, 1, 0xFFFFFFF0);
        add("ExifIfdPastTheEnd", b.Tiff(), MakeOnly("Canon"));
    }
    {
        TiffBuilder b;
        const int e = b.AddIfd();
        // The place typed as SHORT (3) is refused, so the date behind it is not read even though
        // that IFD exists.
        b.Text(0, 0x010F, "Canon").Pointer(0, 0x8769, e, 3).Text(e, 0x9003, kDate);
        add("ExifIfdPlaceAsShort", b.Tiff(), MakeOnly("Canon"));
    }
    {
        // TIFF/EP types the place as IFD (13).
        TiffBuilder b;
        const int e = b.AddIfd();
        // No make here, so the expected fields hold the date alone and show that a place of type
        // 13 is followed.
        b.Pointer(0, 0x8769, e, 13).Text(e, 0x9003, kDate);
        TExifFields expected;
        expected.original = TExifMoment{kDate, "", ""};
        add("ExifIfdPlaceAsIfdType", b.Tiff(), expected);
    }
    {
        TiffBuilder b;
        // Type 0xFFFF and type 0 are not TIFF types; those entries, one with a count of 2^32 - 1,
        // are skipped and the make stays.
        b.Text(0, 0x010F, "Canon").RawEntry(0, 0x0110, 0xFFFF, 0xFFFFFFFF, 8).RawEntry(0, 0x0132, 0, 20, 8);
        add("UnknownTypes", b.Tiff(), MakeOnly("Canon"));
    }
    return cases;
}

class ExifStructure : public ::testing::TestWithParam<StructureCase> {};

TEST_P(ExifStructure, KeepsWhatLiesInsideAndLeavesTheRest)
{
    EXPECT_EQ(ReadExifFields(GetParam().block), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Exif, ExifStructure, ::testing::ValuesIn(StructureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each field of `part` is absent or as in `whole`; a moment may lack the parts of it that
// were cut off.
bool IsPartOf(const TExifFields& part, const TExifFields& whole)
{
    // A field is a part when it equals its type's default, an empty string or empty optional, or
    // the whole block's value; remove_cvref_t strips the const reference so that {} builds that
    // default.
    const auto field = [](const auto& got, const auto& all) { return got == std::remove_cvref_t<decltype(got)>{} || got == all; };
    const auto moment = [&](const std::optional<TExifMoment>& got, const std::optional<TExifMoment>& all) {
        // The date itself must match exactly; only sub-seconds and offset may be missing, since a
        // cut can drop their entries while keeping the date.
        return !got || (all && got->dateTime == all->dateTime && field(got->subSeconds, all->subSeconds) &&
                        field(got->offset, all->offset));
    };
    return moment(part.modified, whole.modified) && moment(part.original, whole.original) &&
           moment(part.digitized, whole.digitized) && field(part.make, whole.make) && field(part.model, whole.model) &&
           field(part.lensMake, whole.lensMake) && field(part.lensModel, whole.lensModel) &&
           field(part.exposureTime, whole.exposureTime) && field(part.fNumber, whole.fNumber) &&
           field(part.focalLength, whole.focalLength) && field(part.iso, whole.iso);
}

// A block cut anywhere gives a part of what the whole block gives, never a value read from
// beyond the cut: the bytes after it stay in memory, overwritten, where a careless reader would
// find them.
TEST(ReadExifFields, BlockCutAnywhereGivesPartOfTheFields)
{
    for (const bool bigEndian : {false, true}) {
        const std::vector<std::uint8_t> whole = CameraBlock(bigEndian).App1();
        std::size_t fieldsAtSomeCut = 0;
        // Sizes run from 0 to one short of the whole, so every proper cut is tried; the full block
        // is checked by the first test.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            std::vector<std::uint8_t> cut = whole;
            // The bytes past the cut are overwritten with '7' but stay in the vector, so a reader
            // that strays past the span's end finds digits instead of the real values, and
            // IsPartOf then fails.
            std::fill(cut.begin() + static_cast<std::ptrdiff_t>(size), cut.end(), std::uint8_t{'7'});
            // The span hands the reader exactly size bytes while the rest of the buffer stays
            // allocated right behind it.
            const TExifFields got = ReadExifFields(std::span(cut).first(size));
            EXPECT_TRUE(IsPartOf(got, CameraFields())) << (bigEndian ? "MM" : "II") << " cut at " << size;
            // Counts the cuts that gave any field at all; without at least one, a reader returning
            // nothing for every cut would pass unnoticed.
            fieldsAtSomeCut += got != TExifFields{};
        }
        EXPECT_GT(fieldsAtSomeCut, 0u) << "no cut kept anything: the check above proves nothing";
    }
}

} // namespace
} // namespace redumiro
