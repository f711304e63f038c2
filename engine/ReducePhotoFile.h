// Reduction of one JPEG file into another, without any window.
#pragma once

#include "TProgressBar.h"

#include <cstdint>
#include <string>

namespace redumiro {

// Loads `sourcePath`, fits its upright size within maxWidth x maxHeight (FitWithinBox), decodes
// it, reduces it (ReduceBitmap, driving `progress` when the size changes; a photo that already
// fits is copied unchanged and leaves `progress` alone) and writes it to `destinationPath` as a
// quality-90 JPEG carrying the source's ICC profile. The destination is written safely: it is
// either the complete new file or left exactly as it was, and an existing one is replaced.
//
// Returns true when the destination was written. Every failure (missing or unreadable source,
// not a JPEG, damaged data, not enough memory, destination that cannot be written, a target size
// with a zero or negative dimension) gives false, writes nothing, and, when `error` is given,
// stores a message that says why. Holds no shared state: calls may run on several threads at once.
bool ReducePhotoFile(const std::string& sourcePath, const std::string& destinationPath,
                     std::int32_t maxWidth, std::int32_t maxHeight, TProgressBar* progress = nullptr,
                     std::string* error = nullptr);

} // namespace redumiro
