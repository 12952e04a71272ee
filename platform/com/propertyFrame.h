#pragma once

// The property frame of OLE: a dialog with the property pages of one or more objects.

#include "platform/com/unknown.h"

extern "C" {
// No object here has property pages, so a frame without pages has nothing to show and answers
// S_OK without a window; pages answer E_NOTIMPL. Null objects with a count answer E_POINTER.
PLATFORM_API HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                                            IUnknown** objects, ULONG pageCount, const CLSID* pages,
                                            LCID locale, DWORD reserved, LPVOID reserved2);
}
