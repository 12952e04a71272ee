// What happens to the main window enters the tree here: close, focus, keys, size and move, and
// the commands other threads post to the main thread.

#include "kelvo/app/ZAVFront.h"

#include "framework/win/vKeyEvent.h"
#include "kelvo/app/internal/windowHandles.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiWidget.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"

#include <cstdio>

using kelvo::app::handleBits;

bool ZAVFront::winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // The query ends here without reaching the base class. Windows takes the zero result as a
    // refusal to end the session.
    if (message == WM_QUERYENDSESSION) {
        // A judging station never lets the desktop session end under it.
        for (int i = 0; i < 16; ++i)
            std::printf("QUERY END SESSION\n");
        std::fflush(stdout);
        result = 0;
        return true;
    }
    return vwin::vWidget::winEvent(window, message, wParam, lParam, result);
}

bool ZAVFront::closeEvent()
{
    if (!_rootObject)
        return true;
    // The tree's answer is inverted: a handled "close" keeps the window open. With no tree nothing
    // can object, so the window closes.
    uiCmd close(vcore::str(u"close"));
    return !_rootObject->command(&close);
}

void ZAVFront::destroyEvent()
{
    // The tree goes first; PostQuitMessage only queues WM_QUIT, so the message loop is still there
    // while the objects are deleted.
    deleteTree();
    PostQuitMessage(0);
}

void ZAVFront::keyEvent(vwin::vKeyEvent& e)
{
    // The tree gets every key action, but the size keys below act on key down alone, so releasing
    // F1 or F2 does not size the window a second time.
    if (_rootWidget)
        _rootWidget->keyEvent(e);
    if (e.action() != vwin::vKeyEvent::actionKeyDown)
        return;
    if (e.key() == VK_F1)
        resize(1024, 768);
    else if (e.key() == VK_F2)
        resize(1280, 800);
}

void ZAVFront::focusInEvent(HWND other)
{
    std::printf("focusInEvent %08x\n", handleBits(other));
    std::fflush(stdout);
    sendFocus(true);
}

void ZAVFront::focusOutEvent(HWND other)
{
    std::printf("focusOutEvent %08x\n", handleBits(other));
    std::fflush(stdout);
    sendFocus(false);
}

void ZAVFront::sendFocus(bool in)
{
    if (!_rootObject)
        return;
    // The command carries this window's own handle, not that of the window on the other side of
    // the focus change: gaining focus sends "1" and a text such as 0x000a04c2.
    vcore::str window;
    window.sprintf(u"0x%08x", handleBits(_handle));
    uiCmd focus(u"focus", in ? u"1" : u"0", window.getWCStr(), u"", u"");
    _rootObject->command(&focus);
}

void ZAVFront::resizeEvent(int w, int h)
{
    if (_rootWidget)
        _rootWidget->resize(w, h);
}

void ZAVFront::moveEvent(int x, int y)
{
    if (_rootWidget)
        _rootWidget->moveEvent(x, y);
}

bool ZAVFront::userEvent(int n, WPARAM wParam, LPARAM lParam)
{
    return uiRunPosted(_rootObject, static_cast<UINT>(n), wParam, lParam);
}
