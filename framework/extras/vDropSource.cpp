/*
 * Runs a drag with a single permitted effect, deciding from Escape and the mouse buttons whether
 * it goes on, drops or is cancelled.
 */
#include "framework/extras/vDropSource.h"

#include "framework/win/vLocalDrag.h"
#include "platform/user/input.h"

namespace vwin {

HRESULT vDropSource::QueryInterface(REFIID, void** object)
{
    if (object)
        *object = nullptr;
    return E_NOINTERFACE;
}

ULONG vDropSource::AddRef()
{
    // The counts are constants: references never keep this object alive, so its owner must hold it
    // until the drag returns.
    return 1;
}

ULONG vDropSource::Release()
{
    return 0;
}

HRESULT vDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    // Any held button continues the drag, so the drop waits until all three are up.
    if (keyState & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))
        return S_OK;
    return DRAGDROP_S_DROP;
}

HRESULT vDropSource::GiveFeedback(DWORD)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

bool vDropSource::dragCopy(IDataObject* data)
{
    return drag(data, DROPEFFECT_COPY);
}

bool vDropSource::dragMove(IDataObject* data)
{
    return drag(data, DROPEFFECT_MOVE);
}

bool vDropSource::dragLink(IDataObject* data)
{
    return drag(data, DROPEFFECT_LINK);
}

bool vDropSource::drag(IDataObject* data, DWORD effect)
{
    // The data is this process's own for the length of the drag: targets here may trust the
    // pointers it carries.
    vLocalDrag local(data);
    DWORD performed = DROPEFFECT_NONE;
    // A drop that the target answers with no effect counts as failure, as does a cancelled drag.
    return DoDragDrop(data, this, effect, &performed) == DRAGDROP_S_DROP && performed != DROPEFFECT_NONE;
}

} // namespace vwin
