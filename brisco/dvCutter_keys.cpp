// The cutter's keyboard: every key works on the main window, which takes the focus back whenever
// a click moved it to one of its children.

#include "brisco/dvCutter.h"

#include "brisco/elem_combo.h"
#include "framework/win/vKeyEvent.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"

namespace {

constexpr int kShift = 0x04;
constexpr int kCtrl = 0x08;
constexpr int kAlt = 0x80;
// The context bit of a key message: Alt is held.
constexpr LPARAM kAltDown = 1 << 29;

} // namespace

void dvCutter::keyEvent(vwin::vKeyEvent& e)
{
    if (e.action() == vwin::vKeyEvent::actionKeyDown && keyPressed(e.key(), e.state()))
        e.accept();
}

// F10 and the keys pressed with Alt come as system keys: the map takes those it has, the rest
// go on as ever. Alt+F4 is the desktop's close key, never F4's TRIM IN: it goes on to become the
// window's close request, which asks the exit question.
bool dvCutter::winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    const bool closeKey = wParam == VK_F4 && (lParam & kAltDown) != 0;
    if (message == WM_SYSKEYDOWN && !closeKey) {
        vwin::vKeyEvent e(static_cast<UINT>(wParam), vwin::vKeyEvent::actionKeyDown, lParam);
        if (keyPressed(e.key(), e.state())) {
            result = 0;
            return true;
        }
    }
    return vWidget::winEvent(window, message, wParam, lParam, result);
}

bool dvCutter::keyPressed(UINT key, int mods)
{
    const bool ctrl = (mods & kCtrl) != 0;
    const bool playback = !_live;
    if (ctrl) {
        const int current = _elements->current();
        switch (key) {
        case 'C':
            if (current > 0) {
                _copySource = -1;
                copy();
            }
            return true;
        case 'V':
            if (current > 0 && _copySource > 0)
                copy();
            return true;
        case 'E':
            _link->toggleConnection(this);
            regainFocus();
            return true;
        case 'I': restartPicture(); return true;
        case 'Q': stopQuestion(); return true;
        default: break;
        }
    }
    switch (key) {
    case VK_PAUSE:
    case VK_F12:
        if (visible(_settings.oneSetButton ? bRecord : bStart))
            stopRecording();
        else
            startRecording();
        return true;
    case VK_ESCAPE: exitQuestion(); return true;
    case VK_SPACE:
        if (visible(bRecord) || visible(bStart) || visible(bEnd))
            mark();
        else if (visible(bPlay))
            speed(1, u"PLAY");
        return true;
    case VK_UP:
    case VK_PRIOR:
        if (playback)
            previousElement();
        return true;
    case VK_DOWN:
    case VK_NEXT:
        if (playback)
            nextElement();
        return true;
    case VK_LEFT:
    case VK_RIGHT:
        if (playback) {
            const int n = ((mods & kAlt) ? 5 : 1) * (ctrl ? 5 : 1) * ((mods & kShift) ? 2 : 1);
            step(key == VK_LEFT ? -n : n);
        }
        return true;
    case VK_HOME:
    case VK_F4:
        if (visible(bTrimIn))
            trimIn();
        return true;
    case VK_END:
    case VK_F5:
        if (visible(bTrimOut))
            trimOut();
        return true;
    case VK_INSERT:
    case VK_F1:
        if (visible(bInsert))
            insert();
        return true;
    case VK_F2:
        if (visible(bSplit))
            split();
        return true;
    case VK_DELETE:
        if (visible(bUndo))
            undo();
        else if (visible(bDelete))
            remove();
        return true;
    case VK_F3:
        if (visible(bDelete))
            remove();
        return true;
    case VK_F6:
        if (visible(bPause))
            pause();
        return true;
    case VK_F7:
    case VK_F8:
    case VK_F9:
    case VK_F10:
        if (visible(bInsert)) {
            static const double speeds[] = {-1, -0.25, 0.25, 1};
            static const char16_t* const captions[] = {u"REV", u"SLOW REV", u"SLOW PLAY", u"PLAY"};
            const UINT i = key - VK_F7;
            speed(speeds[i], captions[i]);
        }
        return true;
    case VK_F11:
        if (visible(bLive))
            goLive();
        return true;
    case 'D':
        if (visible(bDuplicate))
            duplicate();
        return true;
    default: break;
    }
    return false;
}
