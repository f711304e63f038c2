/*
 * Accepts an error message only when it is non-empty and contains none of a fixed set of raw
 * library or system texts, found by substring search.
 */
#include "clear_message.h"

namespace redumiro::testing {

bool IsClearMessage(const std::string& message)
{
    for (const char* raw : {"std::", "basic_string", "vector::", "bad_alloc", "bad_array", "Unknown exception",
                            "Out of memory", "Resource temporarily"})
        if (message.find(raw) != std::string::npos)
            return false;
    return !message.empty();
}

} // namespace redumiro::testing
