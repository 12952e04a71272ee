// The video in the caller's window: showing, parking, moving and sizing it.

#include "fenrow/dv/dvFrontEnd.h"

#include "platform/sys/kernel.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

#include <initializer_list>

namespace vvideo {

namespace {

// Inside the front end's window, clipped by its siblings and clipping its children.
constexpr LONG kVideoStyle = 0x46000000; // WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN

OAHWND oa(HWND window)
{
    return reinterpret_cast<OAHWND>(window);
}

} // namespace

bool dvFrontEnd::showWindow(HWND parent)
{
    log("show", false);
    logBegin();
    _ensureWindow();
    if (parent) {
        RECT client{};
        GetClientRect(parent, &client);
        setGeometry(0, 0, client.right - client.left, client.bottom - client.top);
        _moveUnder(parent);
    } else {
        _moveUnder(_holder.winId());
    }
    _showFrame();
    bool result = false;
    if (!started()) {
        result = init(parent);
    } else if (_videoWindow.initialized()) {
        _videoWindow->put_Owner(oa(winId()));
        // The caller's window gets the video's mouse and keys.
        _videoWindow->put_MessageDrain(oa(parent));
        _videoWindow->put_WindowStyle(kVideoStyle);
        _videoWindow->put_Visible(1);
        result = true;
    }
    logEnd();
    return result;
}

bool dvFrontEnd::reinit(HWND parent)
{
    return showWindow(parent);
}

bool dvFrontEnd::hideWindow()
{
    log("hide", false);
    logBegin();
    _moveUnder(_holder.winId());
    if (_videoWindow.initialized())
        _videoWindow->put_MessageDrain(oa(winId()));
    logEnd();
    return true;
}

bool dvFrontEnd::setSize(int w, int h)
{
    log("setSize", true);
    if (!_videoWindow.initialized())
        return false;
    _videoWindow->put_Width(w);
    _videoWindow->put_Height(h);
    resize(w, h);
    repaint();
    return true;
}

bool dvFrontEnd::setPos(int x, int y)
{
    log("setPos", true);
    if (!_videoWindow.initialized())
        return false;
    _videoWindow->put_Left(x);
    _videoWindow->put_Top(y);
    repaint();
    return true;
}

void dvFrontEnd::destroyEvent()
{
    log("destroy", false);
    logBegin();
    // Our window goes with the caller's, and the video window inside it: the video's input goes
    // to the holder meanwhile, and the next show makes a window and the graphs anew.
    if (_videoWindow.initialized() && _holder.winId())
        _videoWindow->put_MessageDrain(oa(_holder.winId()));
    logEnd();
}

void dvFrontEnd::resizeEvent(int, int)
{
    // The caller sizes the video with setSize; a resize of the window itself changes nothing.
}

void dvFrontEnd::_ensureWindow()
{
    if (winId())
        return;
    if (!_holder.winId())
        _holder.create();
    // A former parent took our window along: its video window went with it.
    if (_windowMade && started())
        done();
    _parentWindow = _holder.winId();
    create();
    _windowMade = true;
}

bool dvFrontEnd::_windowsHere()
{
    for (HWND h : {winId(), _holder.winId()})
        if (h && GetWindowThreadProcessId(h, nullptr) != GetCurrentThreadId())
            return false;
    return true;
}

void dvFrontEnd::_moveUnder(HWND parent)
{
    HWND h = winId();
    if (!h)
        return;
    _parentWindow = parent;
    // The caller's window is left as it is: its user data belongs to the caller's own widgets.
    if (GetParent(h) != parent)
        SetParent(h, parent);
    const LRESULT font = SendMessageW(parent, WM_GETFONT, 0, 0);
    SendMessageW(h, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
}

void dvFrontEnd::_showFrame()
{
    if (HWND h = winId())
        ShowWindow(h, SW_SHOWNA);
}

void dvFrontEnd::_hideFrame()
{
    if (HWND h = winId())
        ShowWindow(h, SW_HIDE);
}

} // namespace vvideo
