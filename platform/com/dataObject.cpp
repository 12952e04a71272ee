// Releasing a rendering of a data transfer.

#include "platform/com/dataObject.h"

#include "platform/com/oleauto.h"
#include "platform/gdi/objects.h"
#include "platform/sys/globalMemory.h"

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    if (medium->pUnkForRelease) {
        // The rendering belongs to someone else, who frees it with this last reference.
        medium->pUnkForRelease->Release();
    } else {
        switch (medium->tymed) {
        case TYMED_HGLOBAL:
            if (medium->hGlobal)
                GlobalFree(medium->hGlobal);
            break;
        case TYMED_ISTREAM:
            if (medium->pstm)
                medium->pstm->Release();
            break;
        case TYMED_GDI:
            if (medium->hBitmap)
                DeleteObject(medium->hBitmap);
            break;
        case TYMED_FILE:
            // Only the name is freed: the file stays where it is.
            CoTaskMemFree(medium->lpszFileName);
            break;
        default:
            break;
        }
    }
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}
