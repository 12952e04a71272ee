#pragma once

// The property frame of OLE: a dialog with the property pages of one or more objects.

#include "platform/com/unknown.h"

extern "C" {
// A modal window titled `caption`, owned by `owner`, its top-left corner at (x, y) of the owner's
// client area (of the screen without an owner), with OK and Cancel below the area of the pages.
// No class here has property pages, so the frame shows none: asked for pages it answers E_NOTIMPL
// and shows nothing. While it shows, the calling thread's windows are served and the owner is
// disabled. S_OK once it is closed, by OK, Cancel, Return, Escape or its close box; E_FAIL when
// the window cannot be made. Null objects with a count answer E_POINTER.
PLATFORM_API HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount,
                                            IUnknown** objects, ULONG pageCount, const CLSID* pages,
                                            LCID locale, DWORD reserved, LPVOID reserved2);
}
