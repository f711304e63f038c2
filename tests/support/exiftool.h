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

// The same for many files in one run of exiftool (much faster than a run each), in the order of
// `paths`.
std::vector<std::map<std::string, std::string>> ExiftoolTagsOfEach(const std::vector<std::string>& paths);

// Whether any key of `tags` starts with `prefix` ("EXIF:GPS:", "XMP:", "MakerNotes:").
bool HasTagIn(const std::map<std::string, std::string>& tags, const std::string& prefix);

// The tags of a copy's EXIF block as exiftool names them: the moments ("Fecha" keeps them), the
// camera ("Fecha y cámara" adds it) and the block's own (its version and the copy's size).
extern const std::vector<std::string> kCopyDateTags;
extern const std::vector<std::string> kCopyCameraTags;
extern const std::vector<std::string> kCopyOwnTags;

} // namespace redumiro::testing
