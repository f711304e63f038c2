// How a test failure shows the EXIF fields: by name, absent ones left out.
#pragma once

#include "exif_reader.h"

#include <ostream>

namespace redumiro {

// gtest finds this overload by argument lookup in redumiro and uses it whenever a failed assertion
// prints a TExifFields, so the output is one brace-enclosed line.
inline void PrintTo(const TExifFields& f, std::ostream* out)
{
    const auto moment = [out](const char* name, const std::optional<TExifMoment>& m) {
        // A present moment prints all three parts, even empty ones, so a difference in sub-seconds
        // or offset still shows in the failure.
        if (m)
            *out << name << "=\"" << m->dateTime << "\" sub=\"" << m->subSeconds << "\" offset=\"" << m->offset << "\" ";
    };
    // An empty string counts as absent, so empty text fields are not printed.
    const auto text = [out](const char* name, const std::string& t) {
        if (!t.empty())
            *out << name << "=\"" << t << "\" ";
    };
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
    if (f.iso)
        *out << "iso=" << *f.iso << " ";
    *out << "}";
}

} // namespace redumiro
