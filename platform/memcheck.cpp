#include "memcheck.h"

#include "errors.h"

#include <fstream>
#include <string>

namespace redumiro {

namespace {

// No decoded picture may need more than this, however much memory the machine has: the
// reduction and the preview need room of their own beside it.
constexpr std::uint64_t kHardCapBytes = std::uint64_t{2} << 30;

// Below this an allocation is not worth a look at the system's figures.
constexpr std::uint64_t kCheckFromBytes = std::uint64_t{64} << 20;

} // namespace

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
std::uint64_t AvailableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit) {
        if (key == "MemAvailable:")
            return kilobytes * 1024;
    }
    return 0;
}

void RefuseIfTooLarge(std::uint64_t bytes)
{
    if (bytes == 0)
        return;
    if (bytes > kHardCapBytes)
        throw EOutOfMemory();
    const std::uint64_t available = AvailableMemory();
    if (available != 0 && bytes > available)
        throw EOutOfMemory();
}

void RefusePictureOverCap(int width, int height, std::uint64_t bytes)
{
    if (bytes > kHardCapBytes)
        throw EPictureTooLarge(width, height);
}

void RefusePictureIfTooLarge(int width, int height, std::uint64_t bytes)
{
    RefusePictureOverCap(width, height, bytes);
    RefuseIfTooLarge(bytes);
}

void RefuseIfBeyondAvailable(std::uint64_t bytes)
{
    if (bytes < kCheckFromBytes)
        return;
    const std::uint64_t available = AvailableMemory();
    if (available != 0 && bytes > available)
        throw EOutOfMemory();
}

} // namespace redumiro
