#pragma once

// What every device context reports of the device: the primary screen.

namespace platform::gdi {

struct ScreenMetrics {
    int width;
    int height;
    int widthMm;
    int heightMm;
};

constexpr int kPixelsPerInch = 96;

// Asks the backend, which may start it: never call this with the drawing lock held.
ScreenMetrics screenMetrics();

} // namespace platform::gdi
