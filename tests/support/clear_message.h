// Whether an error message is one a user can act on.
#pragma once

#include <string>

namespace redumiro::testing {

// Not empty, and not a text of the C++ library's or the system's own ("std::bad_alloc",
// "vector::_M_range_check", "Unknown exception", "Out of memory", "Resource temporarily
// unavailable"): every failure the program reports must say in its own Spanish what is wrong.
bool IsClearMessage(const std::string& message);

} // namespace redumiro::testing
