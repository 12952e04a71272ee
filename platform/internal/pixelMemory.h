#pragma once

// The memory of pixels: a window's, a back buffer's, a bitmap's. Each buffer is written whole as
// soon as it is made, and the system maps fresh memory a page at a time as it is first written,
// with a fault for every page: one of some dozens of pages or more has its pages mapped in one
// call instead. All of it is the C library's heap memory, as any other.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace platform::internal {

// `bytes` of memory, aligned for any pixel; throws std::bad_alloc when there is none. Freed with
// freePixels.
void* allocatePixels(size_t bytes);
void freePixels(void* memory);

// Maps the whole pages of memory that is about to be written whole (a backing store, say) in one
// call, rather than one fault per page as it is written. Only advice.
void mapAtOnce(void* memory, size_t bytes);

template <typename T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(allocatePixels(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { freePixels(p); }
    template <typename U>
    bool operator==(const PixelAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const PixelAllocator<U>&) const noexcept { return false; }
};

using PixelVector = std::vector<uint32_t, PixelAllocator<uint32_t>>;

} // namespace platform::internal
