#pragma once

// Shapes, in logical coordinates. A shape's outline is drawn with the selected pen, centred on
// the shape's edge (inside it for PS_INSIDEFRAME), its interior with the selected brush.
// Rectangles exclude their right and bottom edges; lines exclude their last point. Dashed and
// dotted pens dash lines, polylines, polygons and rectangles; the outlines of ellipses and
// rounded rectangles are drawn solid.

#include "platform/export.h"
#include "platform/types.h"

// Fills with the brush, without the pen. `brush` may also be a system colour index + 1.
PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A border one logical unit wide inside the rectangle, painted with the brush.
PLATFORM_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Inverts the colour of every pixel (the alpha byte becomes 0).
PLATFORM_API BOOL InvertRect(HDC dc, const RECT* rect);

// With the null pen the interior loses its right column and bottom row, as on the platform.
PLATFORM_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
PLATFORM_API BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
// Closed; its outline includes every edge, its interior follows the fill mode.
PLATFORM_API BOOL Polygon(HDC dc, const POINT* points, int count);
PLATFORM_API BOOL Polyline(HDC dc, const POINT* points, int count);
// From the current position to the point, which becomes the current position.
PLATFORM_API BOOL LineTo(HDC dc, int x, int y);
PLATFORM_API BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);

// The colour set, or CLR_INVALID when the pixel cannot be drawn.
PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
PLATFORM_API BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
// CLR_INVALID outside what the context may draw on.
PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);
