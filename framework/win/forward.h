#pragma once

// The window framework's types, for headers that need only a pointer or a reference.

namespace vwin {

class com_clsid;
class com_fg;
class com_filter;
class com_interface;
template <typename T>
class com_;
class iDispatch;
class iDispatchFunc;
class vBrush;
class vColor;
class vDropEvent;
class vDropObject;
class vDropTarget;
class vFont;
class vIcon;
class vKeyEvent;
class vLabel;
class vMonitor;
class vMonitorRect;
class vMonitors;
class vMouseEvent;
class vPainter;
class vPen;
class vPixmap;
class vPixmapLayer;
class vPoint;
class vRect;
class vRegion;
class vSysColor;
class vWheelEvent;
class vWidget;

} // namespace vwin
