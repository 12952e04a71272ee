#pragma once

// OLE drag and drop. A window registers a drop target; a source starts a drag with its data
// object, and DoDragDrop runs the drag on the calling thread until the mouse button comes up or
// Escape is pressed, telling the targets under the cursor as it moves. Drags stay inside this
// process: the window system of the stand-in is the process's own.
//
// Each target is called on the thread that owns its window; a drag waits for a target of another
// thread meanwhile.

#include "platform/com/dataObject.h"

struct POINTL {
    LONG x;
    LONG y;
};

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;

// The Alt key in the key state of a drag (the other bits are the mouse-key bits, input.h).
constexpr DWORD MK_ALT = 0x20;

constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = static_cast<HRESULT>(0x80040100u);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);

struct IDropSource : IUnknown {
    // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL cancels.
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    virtual HRESULT GiveFeedback(DWORD effect) = 0;

protected:
    ~IDropSource() = default;
};

struct IDropTarget : IUnknown {
    // `effect` holds the effects the source allows; the target writes back the one it would
    // perform there (DROPEFFECT_NONE: no drop).
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;

protected:
    ~IDropTarget() = default;
};

extern PLATFORM_API const IID IID_IDropSource;
extern PLATFORM_API const IID IID_IDropTarget;

namespace platform {
template <>
struct InterfaceId<IDropSource> {
    static const IID& value() { return IID_IDropSource; }
};
template <>
struct InterfaceId<IDropTarget> {
    static const IID& value() { return IID_IDropTarget; }
};
} // namespace platform

// Joins the single-threaded apartment, as OLE asks of a thread with windows (apartment.h).
PLATFORM_API HRESULT OleInitialize(LPVOID reserved);
PLATFORM_API void OleUninitialize();

// The target (one reference taken) receives drags over the window and its children that have
// no target of their own. The calling thread must have joined an apartment
// (CO_E_NOTINITIALIZED otherwise) and own the window. A registration ends with RevokeDragDrop,
// or when the window goes.
PLATFORM_API HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
PLATFORM_API HRESULT RevokeDragDrop(HWND window);

// Runs a drag of `data` (the drag loop is in platform/user/dragLoop.cpp). The answer is
// DRAGDROP_S_DROP when the button came up, with `effect` the effect the target under the cursor
// performed (DROPEFFECT_NONE when there was none or it refused); DRAGDROP_S_CANCEL when the
// drag was cancelled (Escape, a source's refusal, the capture taken away, the quit message),
// with DROPEFFECT_NONE; E_INVALIDARG for null arguments; E_UNEXPECTED inside another drag of
// the thread.
PLATFORM_API HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);
