// EXIF fields in the tests: how a failure shows them, and a camera's block with the fields the
// reader keeps of it.
#pragma once

#include "exif_fixtures.h"
#include "exif_reader.h"

#include <ostream>

namespace redumiro {

// Google Test finds this overload for TExifFields and uses it to print the value when an assertion
// fails. Absent moments, rationals and iso, and empty texts, are left out, so a record holding
// only make "Canon" and iso 400 prints as { make="Canon" iso=400 }.
inline void PrintTo(const TExifFields& f, std::ostream* out)
{
    // Once a moment is present, all three of its parts are printed, even an empty sub-second or
    // offset, so a part the reader missed shows as "".
    const auto moment = [out](const char* name, const std::optional<TExifMoment>& m) {
        if (m)
            *out << name << "=\"" << m->dateTime << "\" sub=\"" << m->subSeconds << "\" offset=\"" << m->offset << "\" ";
    };
    const auto text = [out](const char* name, const std::string& t) {
        if (!t.empty())
            *out << name << "=\"" << t << "\" ";
    };
    // Printed as stored, numerator over denominator, so 56/10 and 28/5 read differently in a
    // failure.
    const auto rational = [out](const char* name, const std::optional<TRational>& r) {
        if (r)
            *out << name << "=" << r->numerator << "/" << r->denominator << " ";
    };
    *out << "{ ";
    moment("modified", f.modified);
    moment("original", f.original);
    moment("digitized", f.digitized);
    text("make", f.make);
    text("model", f.model);
    text("lensMake", f.lensMake);
    text("lensModel", f.lensModel);
    rational("exposureTime", f.exposureTime);
    rational("fNumber", f.fNumber);
    rational("focalLength", f.focalLength);
    // Checks presence rather than value, so an iso of 0 is still printed.
    if (f.iso)
        *out << "iso=" << *f.iso << " ";
    *out << "}";
}

namespace testing {

// A camera's block: every field the reader keeps, among what it must leave: a GPS IFD, maker
// notes, serial numbers, an owner, an orientation and a thumbnail in IFD1.
inline TiffBuilder CameraBlock(bool bigEndian)
{
    TiffBuilder b(bigEndian);
    // Each IFD index returned here is where later entries and pointers go; index 0 is the IFD that
    // points to the others.
    const int exif = b.AddIfd(), gps = b.AddIfd(), ifd1 = b.AddIfd();
    // The Short written here, and the one in IFD1, have no counterpart in CameraFields.
    b.Text(0, 0x010F, "Canon").Text(0, 0x0110, "Canon EOS 5D Mark IV").Short(0, 0x0112, 6);
    b.Text(0, 0x0132, "2023:07:15 10:00:00").Text(0, 0x013B, "Ana Artista");
    // The block's single text date is paired with the first sub-second and offset texts to make
    // CameraFields' modified moment: "2023:07:15 10:00:00", "5", "+02:00".
    b.Pointer(0, 0x8769, exif).Pointer(0, 0x8825, gps).Next(0, ifd1);
    b.Rational(exif, 0x829A, 1, 250).Rational(exif, 0x829D, 56, 10).Short(exif, 0x8827, 400);
    b.Text(exif, 0x9003, "2023:07:14 18:05:09").Text(exif, 0x9004, "2023:07:14 18:05:10");
    b.Text(exif, 0x9010, "+02:00").Text(exif, 0x9011, "+02:00").Text(exif, 0x9012, "-03:30");
    b.Rational(exif, 0x920A, 50, 1);
    // Eight raw bytes, one of them zero, so this entry cannot be taken for a text field.
    b.Entry(exif, 0x927C, 7, 8, {'M', 'A', 'K', 'E', 'R', 0, 1, 2});
    b.Text(exif, 0x9290, "5").Text(exif, 0x9291, "123").Text(exif, 0x9292, "000456789");
    // Of these three texts only "Canon" reaches CameraFields, as lensMake; "Ana" and "012345" must
    // be dropped.
    b.Text(exif, 0xA430, "Ana").Text(exif, 0xA431, "012345").Text(exif, 0xA433, "Canon");
    b.Text(exif, 0xA434, "EF50mm f/1.8 STM").Text(exif, 0xA435, "99");
    b.Text(gps, 0x0001, "N").Rational(gps, 0x0002, 40, 1);
    // A thumbnail whose two Long values are both zero.
    b.Short(ifd1, 0x0103, 6).Long(ifd1, 0x0201, 0).Long(ifd1, 0x0202, 0);
    return b;
}

// The expected reading of CameraBlock: only what CameraFields sets, with every other field left at
// its default.
inline TExifFields CameraFields()
{
    TExifFields f;
    f.modified = TExifMoment{"2023:07:15 10:00:00", "5", "+02:00"};
    f.original = TExifMoment{"2023:07:14 18:05:09", "123", "+02:00"};
    f.digitized = TExifMoment{"2023:07:14 18:05:10", "000456789", "-03:30"};
    f.make = "Canon";
    f.model = "Canon EOS 5D Mark IV";
    f.lensMake = "Canon";
    f.lensModel = "EF50mm f/1.8 STM";
    f.exposureTime = TRational{1, 250};
    // Kept unreduced as 56/10, so the reader must pass on the stored numerator and denominator.
    f.fNumber = TRational{56, 10};
    f.focalLength = TRational{50, 1};
    f.iso = 400;
    return f;
}

} // namespace testing

} // namespace redumiro
