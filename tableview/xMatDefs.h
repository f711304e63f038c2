// General array types shared by the table components and their users.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace redumiro {

// A list of 32-bit signed integers (record indexes, glyph indexes).
using TDAofNInt = std::vector<std::int32_t>;
// A list of byte strings (file names, hint texts).
using TDAofString = std::vector<std::string>;

} // namespace redumiro
