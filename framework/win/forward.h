#pragma once

// The window framework's types, for headers that need only a pointer or a reference.

namespace vwin {

class vBrush;
class vColor;
class vFont;
class vIcon;
class vPainter;
class vPen;
class vPixmap;
class vPixmapLayer;
class vPoint;
class vRect;
class vRegion;
class vSysColor;

} // namespace vwin
