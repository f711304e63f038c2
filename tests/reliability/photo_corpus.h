// The bad-input corpus of the formats beside JPEG (PNG, WebP, HEIC, AVIF): sound files of each
// kind phones and the web write, and damaged and hostile ones, each with what reading it must
// give and why. Made with the formats' own encoders when asked (tests/support/photo_fixtures.h),
// so nothing binary is kept in the tree; make_photo_corpus writes them to a folder, with the
// same columns as tests/data/corpus/MANIFEST.tsv, for the fuzzers' seeds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace redumiro::testing {

enum class PhotoOutcome { decoded, failed, either };

struct PhotoCorpusCase {
    std::string file;     // its name: what it is, and the format's extension
    std::function<std::vector<std::uint8_t>()> make;
    PhotoOutcome outcome;
    std::string message;  // beginning of the failure message; "*" for any clear one
    std::string reason;
};

// Every case, in a fixed order. Making them takes a few seconds (HEIC and AVIF encoding).
const std::vector<PhotoCorpusCase>& PhotoCorpus();

} // namespace redumiro::testing
