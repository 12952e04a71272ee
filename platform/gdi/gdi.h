#pragma once

// Drawing: device contexts bound to pixel buffers, the drawing objects, regions, shapes, copies
// between contexts, fonts and text, icons and image files. Pixels are 32-bit words 0xAARRGGBB;
// colours are COLORREF 0x00BBGGRR.
//
// The alpha byte, decided once for every call here:
// - Everything drawn from a colour (fills, brushes, pens, shapes, text, SetPixel, and raster
//   operations that do not read a source, BLACKNESS and WHITENESS among them) writes alpha 0, as
//   the platform's drawing does into a 32-bit bitmap.
// - Raster operations that read a source (BitBlt, StretchBlt, PlgBlt, TransparentBlt) work on all
//   32 bits, so SRCCOPY copies a pixel's alpha with it; monochrome sources give alpha 0.
// - AlphaBlend blends the alpha byte like the colour bytes (see blit.h).
// Window surfaces keep whatever is written; the top byte is not shown.

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/regions.h"
#include "platform/gdi/shapes.h"
#include "platform/gdi/text.h"
