// The widget's window: construction, creation and destruction, the binding between window and
// object, styles, visibility, stacking and state.

#include "framework/win/vWidget.h"

#include "framework/win/app.h"
#include "framework/win/vPainter.h"
#include "platform/com/dragDrop.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/icons.h"
#include "platform/sys/kernel.h"
#include "platform/user/cursor.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace vwin {

namespace {

// Every widget that exists. A window's user data names its widget only while that widget is in
// here, so a message never reaches an object that is gone.
struct LiveWidgets {
    // Guards the set, because widgets can be made, looked up and destroyed on different threads.
    std::mutex lock;
    std::unordered_set<const vWidget*> set;
};

LiveWidgets& live()
{
#if defined(V_EXPORT_FRAMEWORK)
    // Fenrow's copy is unloaded with the library, whose widgets have all gone by then: it goes
    // along, or it would be lost memory once the library is gone.
    static LiveWidgets l;
    return l;
#else
    // Never destroyed: windows of other threads may still ask while the process exits.
    static LiveWidgets* l = new LiveWidgets;
    return *l;
#endif
}

void enlist(const vWidget* w)
{
    std::lock_guard<std::mutex> guard(live().lock);
    live().set.insert(w);
}

void delist(const vWidget* w)
{
    std::lock_guard<std::mutex> guard(live().lock);
    live().set.erase(w);
}

// User data can hold any number, so the value is only compared as an address and not followed
// until it is found in the set.
vWidget* liveWidget(LONG_PTR userData)
{
    auto* w = reinterpret_cast<vWidget*>(userData);
    if (!w)
        return nullptr;
    std::lock_guard<std::mutex> guard(live().lock);
    return live().set.count(w) ? w : nullptr;
}

// The text as the 8-bit form gives it back: characters beyond U+00FF become '?'.
vcore::str through8Bit(const vcore::str& text)
{
    vcore::str copy(text);
    return vcore::str(copy.getStr());
}

bool beginsWithWidgetClass(HWND window)
{
    // A class name has at most 256 characters, plus the terminator. On failure the length is 0 and
    // the test below says no.
    char16_t name[257] = {};
    const int n = GetClassNameW(window, name, 257);
    static constexpr char16_t prefix[] = u"vWidget";
    return n >= 7 && std::equal(prefix, prefix + 7, name);
}

} // namespace

vWidget::vWidget() : vWidget(nullptr, nullptr)
{
}

vWidget::vWidget(vWidget* parent, const char16_t* name)
    : vWidget(parent, name, parent ? widgetFlag::childDefaults : widgetFlag::topLevelDefaults)
{
}

vWidget::vWidget(vWidget* parent, const char16_t* name, uint32_t flags) : _name(name)
{
    // Must come before construct(): the first messages arrive inside CreateWindowExW, and
    // static_winEvent accepts the creator only when it is in the live set.
    enlist(this);
    initFields();
    _parentWidget = parent;
    // Set before construct(), since stylesFromFlags() decides between child and top-level by this
    // handle.
    _parentWindow = parent ? parent->winId() : nullptr;
    construct(flags);
}

// Flags of 0 stand for the defaults here, whereas the constructor taking a parent widget uses a 0
// as it is.
vWidget::vWidget(const char16_t* name, uint32_t flags, HWND parentWindow) : _name(name)
{
    enlist(this);
    initFields();
    _parentWindow = parentWindow;
    if (flags == 0)
        flags = parentWindow ? widgetFlag::childDefaults : widgetFlag::topLevelDefaults;
    construct(flags);
}

// Wraps an existing window without subclassing it: user data and window procedure stay untouched,
// so its messages do not come here, and destroy() will not destroy it.
vWidget::vWidget(HWND window)
{
    enlist(this);
    initFields();
    _attached = true;
    _window = window;
    _style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    _exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    _parentWindow = GetParent(window);
    _previousProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
}

vWidget::vWidget(const vWidget& other) : vcore::vObject(other)
{
    enlist(this);
    initFields();
    copyFields(other);
}

// Lets go of the present window before its handle is overwritten. Without the self test, assigning
// a widget to itself would destroy the very window it is to keep.
vWidget& vWidget::operator=(const vWidget& other)
{
    if (this != &other) {
        destroy();
        vcore::vObject::operator=(other);
        copyFields(other);
    }
    return *this;
}

vWidget::~vWidget()
{
    // Done while the widget is still in the live set, so that the messages sent by DestroyWindow
    // can still find it.
    destroy();
    // Windows that still drain into this widget go back to the default handling.
    for (HWND h : _drained)
        if (IsWindow(h) && GetWindowLongPtrW(h, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
            SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    // From here on, a window whose user data still holds this address gets the default handling.
    delist(this);
}

void vWidget::initFields()
{
    _eraseMode = COLOR_BTNFACE;
    _eraseColor = vPainter::sysColor(COLOR_BTNFACE);
    _normalRect = RECT{0, 0, -1, 0};
    _modalResult = -2;
    _defaultCursor = reinterpret_cast<const char*>(IDC_ARROW);
}

void vWidget::copyFields(const vWidget& other)
{
    // The copy shares the window but never destroys it: exactly one object releases a window.
    _window = other.winId();
    _classStyle = other._classStyle;
    _style = other._style;
    _exStyle = other._exStyle;
    _parentWindow = other._parentWindow;
    _parentWidget = other._parentWidget;
    _origin = other._origin;
    // Makes destroy() leave the window standing. The window's user data is not changed here, so
    // its messages keep going where they went before.
    _attached = true;
    _name = other._name;
    _className = other._className;
    _eraseMode = other._eraseMode;
    _eraseColor = other._eraseColor;
    _erasePixmap = other._erasePixmap;
    _font = other._font;
    _normalRect = other._normalRect;
    _normalStyle = other._normalStyle;
    _modalResult = other._modalResult;
    _previousProc = other._previousProc;
    _hovering = other._hovering;
    _updatesDisabled = other._updatesDisabled;
    // What is under way in the other widget, a resize or a closing window, is not carried over.
    _inResize = false;
    _leaveTracking = other._leaveTracking;
    _closingWindow = nullptr;
    _horizontalScale = other._horizontalScale;
    _verticalScale = other._verticalScale;
    _acceptingDrops = other._acceptingDrops;
    _defaultCursor = other._defaultCursor;
}

void vWidget::construct(uint32_t flags)
{
    _normalRect.right = -1;
    // Process id and object address keep the class name distinct: process 420 with an object at
    // 0x12345678 gives vWidget000001a4:0x12345678. The leading vWidget is what
    // beginsWithWidgetClass() looks for, so the two must change together.
    _className.sprintf(u"vWidget%08x:0x%08llx", static_cast<unsigned>(GetCurrentProcessId()),
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    stylesFromFlags(flags, true);
    if (!(flags & widgetFlag::doNotCreate))
        create();
}

// Turns flags into style words and stores them in the fields without touching a window: create()
// uses them at construction, setFlags() applies them later. The two cases follow different rules,
// so a flag may have an effect in one and not in the other.
void vWidget::stylesFromFlags(uint32_t flags, bool constructing)
{
    namespace f = widgetFlag;
    // At construction the topLevel flag wins over a parent window; afterwards having a parent
    // window is enough to count as a child.
    const bool child = _parentWindow && (!constructing || !(flags & f::topLevel));
    const bool tool = (flags & f::toolWindow) != 0;
    // A child is visible from the start, whether or not the visible flag is given.
    DWORD style = child ? (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN) : 0;
    DWORD ex = 0;
    if (flags & f::visible)
        style |= WS_VISIBLE;
    if (flags & f::disabled)
        style |= WS_DISABLED;
    if (flags & f::caption)
        style |= WS_CAPTION;
    if (flags & f::sizingFrame)
        style |= WS_THICKFRAME;
    if (flags & f::border)
        style |= WS_BORDER;
    if (flags & f::transparent)
        ex |= WS_EX_TRANSPARENT;
    if (constructing) {
        const bool top = !child;
        if ((flags & f::systemMenu) && (top || tool))
            style |= WS_SYSMENU;
        if ((flags & f::popup) && (top || tool))
            style |= WS_POPUP;
        if (flags & f::sunken)
            ex |= WS_EX_CLIENTEDGE;
        if ((flags & f::boxes) && (top || tool))
            style |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        if (tool) {
            ex |= WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;
            if (!_parentWindow)
                ex |= WS_EX_CONTROLPARENT;
        }
        if ((flags & f::alwaysOnTop) && top)
            ex |= WS_EX_TOPMOST;
        if (flags & f::tabStop)
            style |= WS_TABSTOP;
        if (top)
            ex |= WS_EX_CONTROLPARENT;
        // Class styles are settled only at construction, because create() registers the class with
        // them. CS_DBLCLKS is needed for double-click messages to arrive at all.
        _classStyle = CS_DBLCLKS;
        _classStyle |= ((flags & f::ownDC) && !(flags & f::transparent)) ? CS_OWNDC : CS_PARENTDC;
    } else {
        // For an existing window the parent handle alone decides, where construction also heeds
        // the topLevel flag.
        const bool noParent = !_parentWindow;
        if ((flags & f::systemMenu) && tool)
            style |= WS_SYSMENU;
        if ((flags & f::popup) && noParent)
            style |= WS_POPUP;
        if (flags & f::sunken)
            ex |= WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;
        if ((flags & f::boxes) && (tool || noParent))
            style |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        if (tool)
            ex |= WS_EX_TOOLWINDOW;
        if ((flags & f::alwaysOnTop) && (tool || noParent))
            ex |= WS_EX_TOPMOST;
        if ((flags & f::tabStop) && _parentWindow)
            style |= WS_TABSTOP;
    }
    _style = style;
    _exStyle = ex;
}

void vWidget::create()
{
    _attached = false;
    HINSTANCE module = hInst();
    WNDCLASSW wc{};
    wc.style = _classStyle;
    wc.lpfnWndProc = static_winEvent;
    wc.cbWndExtra = 4;
    wc.hInstance = module;
    wc.hIcon = LoadIconW(module, MAKEINTRESOURCEW(101));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = _className;
    // A class of this name may be left from an earlier widget at the same address: it serves.
    RegisterClassW(&wc);
    // Set before the window is made, as messages sent during CreateWindowExW can already reach
    // defWinProc().
    _previousProc = DefWindowProcW;
    const vcore::str text = through8Bit(_name);
    // The last argument comes back in WM_NCCREATE as lpCreateParams, which is how static_winEvent
    // ties the new window to this object.
    HWND h = CreateWindowExW(_exStyle, _className, text, _style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, _parentWindow, nullptr, module, this);
    _window = h;
    if (h)
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Refused while the window exists; the class then goes with the window's destruction.
    UnregisterClassW(_className, module);
    // A new window does not take on its parent's font by itself, so the parent is asked for its
    // font and small icon and both are passed on. An answer of 0 for the font selects the system
    // font.
    if (h && _parentWindow) {
        const LRESULT font = SendMessageW(_parentWindow, WM_GETFONT, 0, 0);
        SendMessageW(h, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
        const LRESULT icon = SendMessageW(_parentWindow, WM_GETICON, ICON_SMALL, 0);
        SendMessageW(h, WM_SETICON, ICON_SMALL, icon);
    }
}

// Releases the window in one of two ways: a window made by create() is destroyed, an attached one
// is handed back to its previous procedure and lives on. Calling it again without a window does
// nothing more.
void vWidget::destroy()
{
    HWND h = winId();
    // The window may be gone already, for instance destroyed along with its parent; then just the
    // handle is forgotten.
    if (!h || !IsWindow(h)) {
        _window = nullptr;
        return;
    }
    // The handle moves to _closingWindow before anything is torn down, so code run by messages
    // during the destruction no longer finds it in _window.
    _closingWindow = h;
    _window = nullptr;
    // Has to happen while the window still exists; with no drop target registered it merely
    // returns an error.
    RevokeDragDrop(h);
    if (!_attached) {
        if (DestroyWindow(h)) {
            // While the window existed the class was in use and create() could not remove it; now
            // it can go.
            UnregisterClassW(_className, hInst());
        } else {
            // Only the window's own thread may destroy it: from any other the window at least
            // lets go of this object, which is going.
            SetWindowLongPtrW(h, GWLP_USERDATA, 0);
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        }
    } else {
        // An attached window is not destroyed here and so sends no destruction message; the event
        // is called directly instead.
        destroyEvent();
        // Only the object named by the window undoes the subclassing. A copy or a plain wrapper
        // fails this test, since resetting the procedure would cut off the widget that really
        // receives the messages.
        if (GetWindowLongPtrW(h, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
            // The procedure goes back first: with the user data cleared while static_winEvent was
            // still in place, messages would end in DefWindowProcW instead of the previous
            // procedure.
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(_previousProc ? _previousProc : DefWindowProcW));
            SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        }
    }
    _closingWindow = nullptr;
}

// Lets go of the current window first, so a null window simply leaves the widget without one.
// Without subclass the widget can act on the window but does not receive its messages.
void vWidget::attach(HWND window, bool subclass)
{
    destroy();
    if (!window)
        return;
    _attached = true;
    _window = window;
    _parentWidget = nullptr;
    _parentWindow = GetParent(window);
    _style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    _exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    // Read before the procedure is replaced below; afterwards it would be static_winEvent itself
    // and the original handling would be lost.
    _previousProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (subclass) {
        // User data before procedure, so that the first message through static_winEvent already
        // finds this widget.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_winEvent));
    }
    if (_parentWindow) {
        const LRESULT font = SendMessageW(_parentWindow, WM_GETFONT, 0, 0);
        SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    }
}

bool vWidget::reparent(HWND newParent, bool takeFont)
{
    _parentWindow = newParent;
    HWND h = winId();
    if (GetParent(h) == newParent)
        return true;
    SetParent(h, newParent);
    if (takeFont && newParent) {
        const LRESULT font = SendMessageW(newParent, WM_GETFONT, 0, 0);
        SendMessageW(h, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    }
    // The new parent keeps in its user data only a widget that is its own.
    if (newParent && !widgetOf(newParent))
        SetWindowLongPtrW(newParent, GWLP_USERDATA, 0);
    return true;
}

// Gives an attached wrapper around the parent window, not the parent's own widget object; the
// window stays when the wrapper goes.
vWidget vWidget::parent() const
{
    return vWidget(_parentWindow);
}

bool vWidget::setStyle(DWORD style)
{
    // Kept even without a window, so that a later create() uses it.
    _style = style;
    HWND h = winId();
    if (!h)
        return false;
    SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(style));
    // The platform caches the frame, so a changed style takes full effect only with
    // SWP_FRAMECHANGED; the other flags leave position, size, stacking and activation alone.
    return SetWindowPos(h, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED) != FALSE;
}

bool vWidget::setExStyle(DWORD exStyle)
{
    _exStyle = exStyle;
    HWND h = winId();
    if (!h)
        return false;
    SetWindowLongW(h, GWL_EXSTYLE, static_cast<LONG>(exStyle));
    return SetWindowPos(h, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED) != FALSE;
}

DWORD vWidget::style() const
{
    // Asked from the window rather than taken from _style, which does not follow changes made
    // elsewhere.
    return static_cast<DWORD>(GetWindowLongW(winId(), GWL_STYLE));
}

DWORD vWidget::exStyle() const
{
    return static_cast<DWORD>(GetWindowLongW(winId(), GWL_EXSTYLE));
}

// Replaces both style words as a whole: bits not produced by the flags are dropped, not kept.
bool vWidget::setFlags(uint32_t flags)
{
    stylesFromFlags(flags, false);
    // Saved before setStyle(), whose SetWindowPos sends messages, so that the value computed from
    // the flags is the one applied.
    const DWORD ex = _exStyle;
    const bool styled = setStyle(_style);
    // setExStyle() stands first in the expression so that it runs even when setStyle() has failed.
    return setExStyle(ex) && styled;
}

void vWidget::activate()
{
    HWND h = winId();
    if (!h)
        return;
    // The asynchronous form does not wait for the window's thread, so a busy thread cannot block
    // the caller. SetActiveWindow works only for a window of the calling thread's message queue.
    ShowWindowAsync(h, SW_SHOWNORMAL);
    SetActiveWindow(h);
}

void vWidget::show(bool b)
{
    if (HWND h = winId())
        ShowWindowAsync(h, b ? SW_SHOW : SW_HIDE);
}

// hide(false) shows the window without activating it, unlike show(true).
void vWidget::hide(bool b)
{
    if (HWND h = winId())
        ShowWindowAsync(h, b ? SW_HIDE : SW_SHOWNA);
}

void vWidget::maximize()
{
    if (HWND h = winId())
        ShowWindowAsync(h, SW_MAXIMIZE);
}

void vWidget::minimize()
{
    if (HWND h = winId())
        ShowWindowAsync(h, SW_MINIMIZE);
}

void vWidget::raise()
{
    if (HWND h = winId())
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void vWidget::raiseTopMost()
{
    if (HWND h = winId())
        SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Puts the window above the ordinary windows but behind the topmost ones; for a window that is not
// topmost it changes nothing.
void vWidget::raiseNoTopMost()
{
    if (HWND h = winId())
        SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// A null handle sends the window to the very bottom.
void vWidget::stackUnder(HWND w)
{
    if (HWND h = winId())
        SetWindowPos(h, w ? w : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool vWidget::isVisible() const
{
    return IsWindowVisible(winId()) != FALSE;
}

bool vWidget::isMinimized() const
{
    return IsIconic(winId()) != FALSE;
}

bool vWidget::isMaximized() const
{
    return IsZoomed(winId()) != FALSE;
}

bool vWidget::isEnabled() const
{
    return IsWindowEnabled(winId()) != FALSE;
}

bool vWidget::isValid() const
{
    HWND h = winId();
    return h && IsWindow(h);
}

bool vWidget::isChild(HWND w) const
{
    return IsChild(winId(), w) != FALSE;
}

bool vWidget::isBehind(HWND w) const
{
    HWND own = winId();
    if (!own)
        return false;
    HWND ownTop = GetWindow(own, GW_CHILD);
    HWND otherTop = GetWindow(w, GW_CHILD);
    // Whether `later` comes after `first` along first's siblings.
    auto after = [](HWND first, HWND later) {
        // GW_HWNDNEXT walks from front to back, so a sibling met on the way lies behind the first.
        for (HWND s = GetWindow(first, GW_HWNDNEXT); s; s = GetWindow(s, GW_HWNDNEXT))
            if (s == later)
                return true;
        return false;
    };
    // Two different windows share a first child only when neither has any; then the windows
    // themselves are compared.
    if (ownTop == otherTop)
        return after(w, own);
    return after(otherTop, ownTop);
}

bool vWidget::isGuiThread() const
{
    HWND h = winId();
    return h && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId();
}

bool vWidget::enable(bool b)
{
    HWND h = winId();
    if (!h)
        return false;
    // This only marks the area; the paint message comes later, when the new state is already set.
    InvalidateRect(h, nullptr, FALSE);
    // EnableWindow reports the state before the call: true means the window was disabled, not that
    // the change succeeded.
    return EnableWindow(h, b) != FALSE;
}

vWidget* vWidget::widgetOf(HWND window)
{
    if (!window)
        return nullptr;
    vWidget* w = liveWidget(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Through setMessageDrain() a window can name a widget whose own window is another one; such a
    // widget is not the answer here.
    return w && w->winId() == window ? w : nullptr;
}

// Window procedure for created and subclassed windows. It finds the widget through the user data
// and offers the message to winEvent(), which ends the matter by returning true with a result;
// otherwise defWinProc() passes it on.
LRESULT vWidget::static_winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // The creating widget comes with the creation parameters: its window field is set
        // here, as the first messages arrive before CreateWindowExW returns.
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        vWidget* creator = cs ? liveWidget(reinterpret_cast<LONG_PTR>(cs->lpCreateParams)) : nullptr;
        // lpCreateParams means whatever the creating code chose, so it is taken as a widget only
        // for a class named by construct().
        if (creator && beginsWithWidgetClass(window)) {
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creator));
            creator->_window = window;
        }
    }
    // Read after the block above, which may just have set it. Messages sent before WM_NCCREATE,
    // such as WM_GETMINMAXINFO, find no widget and get the default handling.
    vWidget* w = liveWidget(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!w)
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    if (w->winEvent(window, message, wParam, lParam, result))
        return result;
    return w->defWinProc(window, message, wParam, lParam);
}

LRESULT vWidget::defWinProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The previous procedure is static_winEvent when the window attached to was already a
    // widget's; calling it would come straight back here without end.
    if (!_previousProc || _previousProc == static_winEvent)
        return DefWindowProcW(window, message, wParam, lParam);
    // The stored value may be a handle rather than a plain function address, which CallWindowProcW
    // resolves and a direct call would not.
    return CallWindowProcW(_previousProc, window, message, wParam, lParam);
}

// Sends this window's messages to w, provided static_winEvent is its procedure. A null w leaves
// them to the default handling, and passing this widget itself brings them back.
void vWidget::setMessageDrain(vWidget* w)
{
    HWND h = winId();
    if (!h)
        return;
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    // Remembered so that w's destructor can clear the user data of windows still pointing to it.
    if (w && w != this)
        w->_drained.push_back(h);
}

} // namespace vwin
