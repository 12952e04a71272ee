#pragma once

// Pixels that drawing writes into: those of one top-level window (every window of the tree draws
// its part into them and the backend shows them; the top byte of each pixel is not shown), or
// those of a bitmap. Each pixel is 0xAARRGGBB. A window's rows run top-down; a bitmap's may run
// bottom-up, so rows are reached through row().

#include "platform/internal/pixelMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform::internal {

struct Surface {
    // A window larger than this (from a bad layout, say) keeps its size, but only this much of it
    // has pixels: drawing beyond is clipped away instead of asking for gigabytes.
    static constexpr int kMaxSide = 8192;

    std::mutex lock; // held while pixels are written, read or resized
    int width = 0;
    int height = 0;
    PixelVector pixels;
    bool bottomUp = false;   // the last row of the picture is stored first
    bool monochrome = false; // every pixel is 0 (black) or 0x00FFFFFF (white)
    // Counts drawing into the pixels, for those who show them without being told of each change.
    std::atomic<uint64_t> changes{0};

    // Row y of the picture, counted from the top; y must lie within the height.
    uint32_t* row(int y)
    {
        return pixels.data() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * static_cast<size_t>(width);
    }

    // Under lock, with the window's size. Keeps the pixels of the part the old and new sizes
    // share; the rest is black.
    void resize(int w, int h)
    {
        w = std::clamp(w, 0, kMaxSide);
        h = std::clamp(h, 0, kMaxSide);
        if (w == width && h == height)
            return;
        PixelVector next(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        const int rows = std::min(h, height);
        const int cols = std::min(w, width);
        for (int y = 0; y < rows; ++y)
            std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * width, cols,
                        next.begin() + static_cast<ptrdiff_t>(y) * w);
        pixels.swap(next);
        width = w;
        height = h;
    }
};

} // namespace platform::internal
