// The OLE property frame.

#include "platform/com/propertyFrame.h"

HRESULT OleCreatePropertyFrame(HWND, UINT, UINT, LPCOLESTR, ULONG objectCount, IUnknown** objects, ULONG pageCount,
                               const CLSID* pages, LCID, DWORD, LPVOID)
{
    if (objectCount && !objects)
        return E_POINTER;
    if (pageCount && !pages)
        return E_POINTER;
    // No class here has property pages: a frame of pages could show nothing the caller asked for.
    return pageCount ? E_NOTIMPL : S_OK;
}
