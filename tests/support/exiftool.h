// Reading files with exiftool (Debian's libimage-exiftool-perl), the reader people check their
// photos' metadata with.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace redumiro::testing {

// Runs exiftool with `args` (no shell) and gives what it printed on standard output. Throws
// std::runtime_error when it cannot be started or ends with an error, its message naming the
// package to install when exiftool is missing.
std::string RunExiftool(const std::vector<std::string>& args);

// Every tag exiftool finds in `path`, duplicates included, values as numbers where it has them:
// "EXIF:IFD0:Make" -> "Canon", "MakerNotes:Canon:CanonModelID" -> "2147483649",
// "XMP:XMP-exif:GPSLatitude" -> "40.4". Keys are family 0 and family 1 groups, then the tag.
std::map<std::string, std::string> ExiftoolTags(const std::string& path);

// Whether any key of `tags` starts with `prefix` ("EXIF:GPS:", "XMP:", "MakerNotes:").
bool HasTagIn(const std::map<std::string, std::string>& tags, const std::string& prefix);

} // namespace redumiro::testing
