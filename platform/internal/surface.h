#pragma once

// The pixels of one top-level window: every window of the tree draws its part into them and the
// backend shows them. Rows run top-down; each pixel is 0x00RRGGBB (the top byte is not used).

#include <algorithm>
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
    std::vector<uint32_t> pixels;

    // Under lock, with the window's size. Keeps the pixels of the part the old and new sizes
    // share; the rest is black.
    void resize(int w, int h)
    {
        w = std::clamp(w, 0, kMaxSide);
        h = std::clamp(h, 0, kMaxSide);
        if (w == width && h == height)
            return;
        std::vector<uint32_t> next(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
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
