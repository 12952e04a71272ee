#pragma once

// Icon objects made from decoded images, and the system's icons.

#include "platform/gdi/internal/gdiState.h"
#include "platform/gdi/internal/imageReaders.h"

namespace platform::gdi {

// An icon of the image (scaled by the nearest pixel to width x height when they differ); the
// colour of an image without alpha channel gets alpha 0, as a bitmap the drawing calls made.
Icon iconOf(const DecodedImage& image, int width, int height);

// Adds the icon to the object table; null when the table is full.
HICON addIcon(Icon icon);

// The system's icon of that number (IDI_*) at that size, made once and shared; null for a
// number the system has no icon for.
HICON systemIcon(int id, int width, int height);

} // namespace platform::gdi
