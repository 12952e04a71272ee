#pragma once

#include "framework/core/export.h"
#include "platform/com/dragDrop.h"

namespace vwin {

// The source side of a drag that this process runs: it keeps the drag going while a mouse
// button is held, drops when the buttons are up and cancels on Escape. Not reference counted:
// whoever starts the drag owns it for the length of the drag.
class V_EXPORT vDropSource : public IDropSource {
public:
    vDropSource() = default;
    virtual ~vDropSource() = default;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT GiveFeedback(DWORD effect) override;

    // Run a modal drag of `data` (borrowed for the drag) allowing only that effect. True only
    // when a target took the drop; a drop where nobody accepted it, a cancel or a failure answer
    // false.
    virtual bool dragCopy(IDataObject* data);
    virtual bool dragMove(IDataObject* data);
    virtual bool dragLink(IDataObject* data);

private:
    bool drag(IDataObject* data, DWORD effect);
};

} // namespace vwin
