#pragma once

#include "framework/core/export.h"
#include "framework/win/forward.h"
#include "platform/com/dragDrop.h"

#include <atomic>

namespace vwin {

class vDropEvent;

// The drop target a widget registers for its window: it turns the drag calls into the widget's
// drag operations, keeping one event from the drag's entry to its leaving or its drop. The calls
// arrive on the window's thread.
//
// The object lives from its registration until the window system lets go of it (the widget
// revokes it, or its window goes); the last release deletes it.
class V_EXPORT vDropTarget : public IDropTarget {
public:
    // Joins the thread to OLE and registers for the widget's window (`w` borrowed; it outlives
    // the registration, which its window's end revokes). Without a window nothing is registered:
    // see registered().
    explicit vDropTarget(vWidget* w);
    // The copy has an event of its own, so each deletes only its own.
    vDropTarget(const vDropTarget& other);
    vDropTarget& operator=(const vDropTarget& other);
    virtual ~vDropTarget();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

    // The window system holds the object; when false, the creator deletes it at once.
    bool registered() const { return _registered; }

private:
    void discardEvent();
    // The widget, while it is alive and its window is the one registered; null once either went
    // (a drag may still hold this object after the widget revoked it).
    vWidget* widget() const;

    vWidget* _widget;
    HWND _window = nullptr;
    vDropEvent* _event = nullptr; // owned
    std::atomic<ULONG> _refs{0};
    bool _registered = false;
};

} // namespace vwin
