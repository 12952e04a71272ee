#pragma once

// The window framework's types, for headers that need only a pointer or a reference.

namespace vwin {

class vBrush;
class vColor;
class vFont;
class vIcon;
class vKeyEvent;
class vLabel;
class vMouseEvent;
class vPainter;
class vPen;
class vPixmap;
class vPoint;
class vRect;
class vRegion;
class vSysColor;
class vWheelEvent;
class vWidget;

} // namespace vwin
