#pragma once

// The objects of the GDI+ stand-in: bitmaps (over pixels of their own or of the caller) and
// graphics drawing into them, known by address so that a stale pointer is refused.

#include "platform/gdi/gdiplus.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace platform::gdi {

// Every image handed out is one of these.
struct BitmapObject final : GpBitmap {
    int width = 0;
    int height = 0;
    int stride = 0;              // bytes from one row to the next
    uint8_t* scan0 = nullptr;    // the top row
    std::vector<uint32_t> owned; // the pixels when they are the bitmap's own
    bool alpha = false;          // the picture carries an alpha channel
    bool locked = false;

    uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(scan0 + static_cast<ptrdiff_t>(y) * stride); }
};

struct GraphicsObject final : GpGraphics {
    BitmapObject* target = nullptr;
    InterpolationMode mode = InterpolationModeDefault;
};

inline BitmapObject* bitmapOf(GpImage* image)
{
    return static_cast<BitmapObject*>(static_cast<GpBitmap*>(image));
}

struct GdiplusState {
    std::mutex lock;
    int startups = 0;
    ULONG_PTR nextToken = 1;
    std::set<const GpImage*> images;
    std::set<const GpGraphics*> graphics;
};

GdiplusState& gdiplusState();

// Under the state's lock: whether GDI+ is started.
bool gdiplusStarted(const GdiplusState& s);

// A new bitmap over its own copy of top-down 0xAARRGGBB pixels, registered.
BitmapObject* newBitmap(int width, int height, std::vector<uint32_t> pixels, bool alpha);

// Resamples the whole source onto the destination rectangle (dx, dy, dw, dh) of the target,
// clipped to the target, laid over what the target holds.
void drawScaled(const BitmapObject& source, BitmapObject& target, int dx, int dy, int dw, int dh, InterpolationMode mode);

} // namespace platform::gdi
