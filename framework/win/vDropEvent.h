#pragma once

#include "framework/core/export.h"
#include "framework/win/vDropObject.h"
#include "platform/com/dragDrop.h"

namespace vwin {

// What a widget's drag operations receive: the dragged data, the effect the widget chooses (1
// copy, 2 move, 4 link, 0 no drop; at first the effects the source allows), the key state of the
// drag and the cursor's screen position.
class V_EXPORT vDropEvent : public vDropObject {
public:
    // `data` is borrowed; the event takes its own reference.
    vDropEvent(IDataObject* data, DWORD effect);
    vDropEvent(const vDropEvent& other) = default;
    vDropEvent& operator=(const vDropEvent& other) = default;
    ~vDropEvent() override = default;

    DWORD keyState() const { return _keyState; }
    DWORD effect() const { return _effect; }
    int x() const { return _x; }
    int y() const { return _y; }
    bool accepted() const { return _effect != 0; }

    void ignore() { _effect = DROPEFFECT_NONE; }
    void acceptCopy() { _effect = DROPEFFECT_COPY; }
    void acceptMove() { _effect = DROPEFFECT_MOVE; }
    void acceptLink() { _effect = DROPEFFECT_LINK; }
    void setPoint(const POINTL& p)
    {
        _x = p.x;
        _y = p.y;
    }
    void setState(DWORD keyState) { _keyState = keyState; }

private:
    DWORD _effect;
    DWORD _keyState = 0;
    int _x = 0;
    int _y = 0;
};

} // namespace vwin
