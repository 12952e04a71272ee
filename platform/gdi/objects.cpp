// Drawing objects: their handles and lifetimes.

#include "platform/gdi/gdi.h"

#include "platform/gdi/internal/gdiState.h"
#include "platform/sys/errors.h"

using platform::internal::fromHandleValue;
using platform::internal::handleValue;

namespace platform::gdi {

GdiState& gdiState()
{
    // Never destroyed: drawing may still happen on other threads while the process exits.
    static GdiState* state = new GdiState;
    return *state;
}

} // namespace platform::gdi

using platform::gdi::gdiState;

HBRUSH CreateSolidBrush(COLORREF color)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const uint32_t value = gdiState().objects.add(platform::gdi::SolidBrush{color & 0x00FFFFFF});
    if (value == 0)
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return fromHandleValue<HBRUSH>(value);
}

BOOL DeleteObject(HGDIOBJ object)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    if (!gdiState().objects.remove(handleValue(object))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ object)
{
    std::lock_guard<std::mutex> guard(gdiState().lock);
    const uint32_t value = handleValue(object);
    if (gdiState().dcs.find(value))
        return OBJ_DC;
    if (const auto* o = gdiState().objects.find(value)) {
        if (std::holds_alternative<platform::gdi::SolidBrush>(*o))
            return OBJ_BRUSH;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}
