// Memory checks made before large allocations, so that a picture that cannot fit is refused with
// "No hay memoria suficiente" instead of the system ending the program.
#pragma once

#include <cstdint>

namespace redumiro {

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
std::uint64_t AvailableMemory();

// Refuses with EOutOfMemory, before anything is allocated, a decoded picture of `bytes` that
// would not fit: more than 2 GiB, or more than the memory the system has available.
void RefuseIfTooLarge(std::uint64_t bytes);

// Refuses with EPictureTooLarge, whatever memory is free, a `width` x `height` picture whose
// decoding needs `bytes` (pixels and the decoder's own buffers) when that is more than 2 GiB.
void RefusePictureOverCap(int width, int height, std::uint64_t bytes);

// RefusePictureOverCap, then EOutOfMemory when `bytes` is more than the memory the system has
// available: the picture's size is said where it is the reason, "No hay memoria suficiente" where memory is.
void RefusePictureIfTooLarge(int width, int height, std::uint64_t bytes);

// Refuses with EOutOfMemory an allocation of `bytes` larger than the memory the system has
// available (no fixed cap). Cheap for small sizes: only large ones look at the system.
void RefuseIfBeyondAvailable(std::uint64_t bytes);

} // namespace redumiro
