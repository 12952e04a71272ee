/*
 * Turns resource numbers into handles: each load stores whatever the platform answers, so a failed
 * one leaves null in place of the earlier handle.
 */
#include "framework/win/vIcon.h"

#include "framework/win/app.h"
#include "platform/gdi/icons.h"

namespace vwin {

namespace {

LPCWSTR resourceId(int id)
{
    // The cast keeps the low 16 bits, so 65537 would ask for resource 1.
    return MAKEINTRESOURCEW(static_cast<WORD>(id));
}

} // namespace

vIcon::vIcon(int id) : _handle(LoadIconW(hInst(), resourceId(id))) {}

bool vIcon::load(int id, int w, int h, int flags)
{
    _handle = LoadImageW(hInst(), resourceId(id), IMAGE_ICON, w, h, static_cast<UINT>(flags) | LR_SHARED);
    return _handle != nullptr;
}

bool vIcon::loadBitmap(int id, int w, int h, int flags)
{
    _handle = LoadImageW(hInst(), resourceId(id), IMAGE_BITMAP, w, h, static_cast<UINT>(flags) | LR_SHARED);
    return _handle != nullptr;
}

} // namespace vwin
