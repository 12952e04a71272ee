// The cutter's keyboard: every key works on the main window, which takes the focus back whenever
// a click moved it to one of its children.

#include "brisco/dvCutter.h"

#include "brisco/elem_combo.h"
#include "framework/win/vKeyEvent.h"
#include "platform/user/input.h"

namespace {

constexpr int kShift = 0x04;
constexpr int kCtrl = 0x08;
constexpr int kAlt = 0x80;

} // namespace

void dvCutter::keyEvent(vwin::vKeyEvent& e)
{
    if (e.action() != vwin::vKeyEvent::actionKeyDown)
        return;
    const UINT key = e.key();
    const int mods = e.state();
    const bool ctrl = (mods & kCtrl) != 0;
    const bool playback = !_live;
    e.accept();
    if (ctrl) {
        const int current = _elements->current();
        switch (key) {
        case 'C':
            if (current > 0) {
                _copySource = -1;
                copy();
            }
            return;
        case 'V':
            if (current > 0 && _copySource > 0)
                copy();
            return;
        case 'E': _link->toggleConnection(this); return;
        case 'I': restartPicture(); return;
        case 'Q': stopQuestion(); return;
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
        return;
    case VK_ESCAPE: exitQuestion(); return;
    case VK_SPACE:
        if (visible(bRecord) || visible(bStart) || visible(bEnd))
            mark();
        else if (visible(bPlay))
            speed(1, u"PLAY");
        return;
    case VK_UP:
    case VK_PRIOR:
        if (playback)
            previousElement();
        return;
    case VK_DOWN:
    case VK_NEXT:
        if (playback)
            nextElement();
        return;
    case VK_LEFT:
    case VK_RIGHT:
        if (playback) {
            const int n = ((mods & kAlt) ? 5 : 1) * (ctrl ? 5 : 1) * ((mods & kShift) ? 2 : 1);
            step(key == VK_LEFT ? -n : n);
        }
        return;
    case VK_HOME:
    case VK_F4:
        if (visible(bTrimIn))
            trimIn();
        return;
    case VK_END:
    case VK_F5:
        if (visible(bTrimOut))
            trimOut();
        return;
    case VK_INSERT:
    case VK_F1:
        if (visible(bInsert))
            insert();
        return;
    case VK_F2:
        if (visible(bSplit))
            split();
        return;
    case VK_DELETE:
        if (visible(bUndo))
            undo();
        else if (visible(bDelete))
            remove();
        return;
    case VK_F3:
        if (visible(bDelete))
            remove();
        return;
    case VK_F6:
        if (visible(bPause))
            pause();
        return;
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
        return;
    case VK_F11:
        if (visible(bLive))
            goLive();
        return;
    case 'D':
        if (visible(bDuplicate))
            duplicate();
        return;
    default: break;
    }
}
