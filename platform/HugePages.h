// Memory that asks the kernel for huge pages.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

namespace redumiro {

// Memory for the larger buffers (the decoder's row ring, the resampler's tables and sums): from
// half a megabyte on it asks the kernel for huge pages, since touching a fresh 4 KiB page is slow
// on virtual machines (a few hundred of them cost milliseconds).
template <typename T>
struct THugePages {
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    THugePages() = default;
    template <typename U>
    THugePages(const THugePages<U>&) noexcept
    {
    }
    static bool Huge(std::size_t count) { return count * sizeof(T) >= (std::size_t{1} << 19); }
    T* allocate(std::size_t count)
    {
        if (count > (std::numeric_limits<std::size_t>::max() - kHugePage) / sizeof(T))
            throw std::bad_alloc();
        if (!Huge(count))
            return std::allocator<T>().allocate(count);
        const std::size_t rounded = (count * sizeof(T) + kHugePage - 1) & ~(kHugePage - 1);
        void* memory = std::aligned_alloc(kHugePage, rounded);
        if (!memory)
            throw std::bad_alloc();
        // Only a hint: where the kernel has no huge pages, ordinary ones serve.
        ::madvise(memory, rounded, MADV_HUGEPAGE);
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t count) noexcept
    {
        if (!Huge(count))
            std::allocator<T>().deallocate(memory, count);
        else
            std::free(memory);
    }
    template <typename U>
    bool operator==(const THugePages<U>&) const
    {
        return true;
    }
};

} // namespace redumiro
