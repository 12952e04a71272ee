#pragma once

// Regions (sets of pixels in device coordinates) and clipping. A context's clip region is its
// own copy, in device coordinates; drawing is limited to it and to what the context may draw on.

#include "platform/export.h"
#include "platform/types.h"

// Region complexity, the answer of most calls here.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Right and bottom are excluded.
PLATFORM_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
PLATFORM_API HRGN CreateRectRgnIndirect(const RECT* rect);
// The pixels whose centres lie inside the ellipse that fits the rectangle.
PLATFORM_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
PLATFORM_API HRGN CreateEllipticRgnIndirect(const RECT* rect);
// Corners rounded by ellipses of `ellipseWidth` x `ellipseHeight`.
PLATFORM_API HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
// The pixels whose centres lie inside the polygon under the fill mode (ALTERNATE or WINDING).
PLATFORM_API HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);

// Sets `destination` (an existing region) to the combination; answers its complexity.
PLATFORM_API int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
PLATFORM_API BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
PLATFORM_API int OffsetRgn(HRGN region, int dx, int dy);
PLATFORM_API BOOL PtInRegion(HRGN region, int x, int y);
PLATFORM_API BOOL RectInRegion(HRGN region, const RECT* rect);
PLATFORM_API BOOL EqualRgn(HRGN a, HRGN b);
// The bounding box; answers the complexity.
PLATFORM_API int GetRgnBox(HRGN region, LPRECT box);

// Sets the clip region to a copy of `region` (null removes it); answers the new complexity.
PLATFORM_API int SelectClipRgn(HDC dc, HRGN region);
// Combines the clip region with `region` by `mode`; with RGN_COPY a null region removes the clip.
PLATFORM_API int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
// Rectangles in logical coordinates.
PLATFORM_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API int OffsetClipRgn(HDC dc, int dx, int dy);
// The bounding box of what the context may draw on, in logical coordinates.
PLATFORM_API int GetClipBox(HDC dc, LPRECT box);
// Copies the clip region into `region`: 1 when there is one, 0 when there is none, -1 on failure.
PLATFORM_API int GetClipRgn(HDC dc, HRGN region);

PLATFORM_API BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
PLATFORM_API BOOL PaintRgn(HDC dc, HRGN region); // with the selected brush
// Paints the inner border of the region, `width` pixels across and `height` pixels high.
PLATFORM_API BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
PLATFORM_API BOOL InvertRgn(HDC dc, HRGN region);
