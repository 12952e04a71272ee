// The drag loop of DoDragDrop: a hidden window of the dragging thread captures the mouse, and
// the thread reads its own queue until the source says the drag is over. Mouse and key input is
// the drag's; everything else (painting, timers, posted and sent messages) is handled as usual,
// so windows keep repainting underneath.

#include "platform/com/dragDrop.h"
#include "platform/user/input.h"
#include "platform/user/internal/windowSystem.h"

#include <mutex>

using platform::user::callOnWindowThread;
using platform::user::findDropTarget;

namespace {

constexpr char16_t kTrackerClass[] = u"#DragTracker";

thread_local bool dragging = false;

LRESULT trackerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createTracker()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = trackerProc;
        wc.lpszClassName = kTrackerClass;
        RegisterClassW(&wc);
    });
    return CreateWindowExW(WS_EX_NOACTIVATE, kTrackerClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr, nullptr);
}

bool isMouseMessage(UINT m)
{
    return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST;
}

bool isKeyMessage(UINT m)
{
    return m >= WM_KEYFIRST && m <= WM_KEYLAST;
}

// The modifier keys as of the message the thread read last.
DWORD modifierState()
{
    DWORD s = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        s |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0)
        s |= MK_CONTROL;
    if (GetKeyState(VK_MENU) < 0)
        s |= MK_ALT;
    return s;
}

DWORD buttonState()
{
    DWORD s = 0;
    if (GetKeyState(VK_LBUTTON) < 0)
        s |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0)
        s |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0)
        s |= MK_MBUTTON;
    return s;
}

constexpr DWORD kButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON;

class Drag {
public:
    Drag(IDataObject* data, IDropSource* source, DWORD okEffects)
        : _data(data), _source(source), _okEffects(okEffects)
    {
    }
    Drag(const Drag&) = delete;
    Drag& operator=(const Drag&) = delete;
    ~Drag() { forgetTarget(); }

    HRESULT run(DWORD* effect);

private:
    // Tells the targets that the cursor is at the point now.
    void track();
    HRESULT drop(DWORD* effect);
    HRESULT cancel(DWORD* effect);
    void leave();
    void forgetTarget();
    // Calls the target on its window's thread; false when that window or thread is gone.
    template <typename F>
    bool callTarget(F f)
    {
        return _target && callOnWindowThread(_targetWindow, f);
    }
    POINTL point() const { return POINTL{_point.x, _point.y}; }

    IDataObject* _data;
    IDropSource* _source;
    DWORD _okEffects;
    DWORD _keys = 0;
    POINT _point{0, 0};
    IDropTarget* _target = nullptr; // one reference held
    HWND _targetWindow = nullptr;
    DWORD _effect = DROPEFFECT_NONE; // what the target said it would do
};

void Drag::forgetTarget()
{
    if (_target)
        _target->Release();
    _target = nullptr;
    _targetWindow = nullptr;
    _effect = DROPEFFECT_NONE;
}

void Drag::leave()
{
    IDropTarget* t = _target;
    callTarget([t] { t->DragLeave(); });
    forgetTarget();
}

void Drag::track()
{
    HWND registeredFor = nullptr;
    HWND under = WindowFromPoint(_point);
    IDropTarget* found = under ? findDropTarget(under, &registeredFor) : nullptr;
    if (found && found == _target && registeredFor == _targetWindow) {
        found->Release();
        DWORD e = _okEffects;
        const DWORD keys = _keys;
        const POINTL p = point();
        IDropTarget* t = _target;
        if (callTarget([&e, t, keys, p] { t->DragOver(keys, p, &e); }))
            _effect = e & _okEffects;
        else
            forgetTarget();
    } else {
        if (_target)
            leave();
        _target = found;
        _targetWindow = registeredFor;
        DWORD e = _okEffects;
        IDataObject* data = _data;
        const DWORD keys = _keys;
        const POINTL p = point();
        if (callTarget([&e, found, data, keys, p] { found->DragEnter(data, keys, p, &e); }))
            _effect = e & _okEffects;
        else
            forgetTarget();
    }
    _source->GiveFeedback(_effect);
}

HRESULT Drag::drop(DWORD* effect)
{
    *effect = DROPEFFECT_NONE;
    if (!_target)
        return DRAGDROP_S_DROP;
    if (_effect == DROPEFFECT_NONE) {
        // The target refused this place: it only hears that the drag left.
        leave();
        return DRAGDROP_S_DROP;
    }
    DWORD e = _okEffects;
    IDropTarget* t = _target;
    IDataObject* data = _data;
    const DWORD keys = _keys;
    const POINTL p = point();
    if (callTarget([&e, t, data, keys, p] { t->Drop(data, keys, p, &e); }))
        *effect = e & _okEffects;
    forgetTarget();
    return DRAGDROP_S_DROP;
}

HRESULT Drag::cancel(DWORD* effect)
{
    *effect = DROPEFFECT_NONE;
    if (_target)
        leave();
    return DRAGDROP_S_CANCEL;
}

HRESULT Drag::run(DWORD* effect)
{
    HWND tracker = createTracker();
    if (!tracker)
        return E_OUTOFMEMORY;
    SetCapture(tracker);
    // The state of the input read so far: input still queued belongs to the drag.
    _keys = buttonState() | modifierState();
    const DWORD pos = GetMessagePos();
    _point = POINT{static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos))};
    track();

    bool escape = false;
    HRESULT outcome;
    for (;;) {
        const HRESULT answer = _source->QueryContinueDrag(escape, _keys);
        if (answer == DRAGDROP_S_DROP) {
            outcome = drop(effect);
            break;
        }
        if (answer != S_OK || GetCapture() != tracker) {
            outcome = cancel(effect);
            break;
        }
        MSG m;
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            // The quit message was meant for the thread's loop: it goes back there.
            if (got == 0)
                PostQuitMessage(static_cast<int>(m.wParam));
            outcome = cancel(effect);
            break;
        }
        if (isMouseMessage(m.message)) {
            if (m.message == WM_MOUSEWHEEL)
                continue;
            _keys = (LOWORD(m.wParam) & (kButtons | MK_SHIFT | MK_CONTROL)) | (modifierState() & MK_ALT);
            _point = m.pt;
            track();
            continue;
        }
        if (isKeyMessage(m.message)) {
            if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && m.wParam == VK_ESCAPE)
                escape = true;
            const DWORD keys = (_keys & kButtons) | modifierState();
            if (keys != _keys) {
                _keys = keys;
                track();
            }
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (GetCapture() == tracker)
        ReleaseCapture();
    DestroyWindow(tracker);
    return outcome;
}

} // namespace

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect)
{
    if (!data || !source || !effect)
        return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    if (dragging)
        return E_UNEXPECTED;
    dragging = true;
    HRESULT hr;
    {
        Drag drag(data, source, okEffects);
        hr = drag.run(effect);
    }
    dragging = false;
    return hr;
}
