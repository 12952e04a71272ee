/*
 * Fills the list while it is constructed: EnumDisplayMonitors() calls addMonitor() for each
 * monitor before it returns, handing the list through as the LPARAM.
 */
#include "framework/win/vMonitors.h"

#include "platform/user/monitors.h"

namespace vwin {

namespace {

BOOL addMonitor(HMONITOR monitor, HDC, LPRECT rect, LPARAM list)
{
    reinterpret_cast<vMonitors*>(list)->add(new vMonitorRect(*rect, monitor, nullptr));
    return TRUE;
}

} // namespace

vMonitors::vMonitors() : vcore::alist<vMonitorRect>(16, true)
{
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(this));
}

} // namespace vwin
