#pragma once

#include "framework/core/alist.h"
#include "framework/core/export.h"
#include "platform/types.h"

namespace vwin {

// One monitor of the desktop: its rectangle in virtual-screen coordinates, its handle and a
// device context (none in the list vMonitors makes).
class V_EXPORT vMonitorRect {
public:
    vMonitorRect(const RECT& rect, HMONITOR monitor, HDC dc) : rect(rect), monitor(monitor), dc(dc) {}

    RECT rect;
    HMONITOR monitor;
    HDC dc;
};

// Every monitor of the desktop in the platform's order, the primary one first.
class V_EXPORT vMonitors : public vcore::alist<vMonitorRect> {
public:
    vMonitors();
};

} // namespace vwin
