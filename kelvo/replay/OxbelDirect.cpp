// The replay object's life, its updates and the commands it follows.

#include "kelvo/replay/OxbelDirect.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/replay/internal/numbers.h"
#include "kelvo/scoring/uiScoreBase.h"
#include "platform/user/window.h"

#include <cstdio>

using kelvo::replay::truncated;

namespace {

// Letter case is ignored, so "xr" and "XR" choose the same branch in info() and message().
bool same(const vcore::str& a, const char16_t* b)
{
    return a.compareI(b) == 0;
}

// The handle a layout attribute holds: its 32-bit value, 0 for none.
HWND windowOfValue(int32_t value)
{
    // The step through uint32_t keeps the upper half of a 64-bit handle zero. Cast straight from
    // int32_t, a value with its top bit set would be sign-extended into a different handle.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
}

void logLine(const vcore::str& text)
{
    uiScoreBase::logText(text);
}

} // namespace

OxbelDirect::OxbelDirect(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes),
      vwin::vWidget(u"ReplayCore", vwin::widgetFlag::popup | vwin::widgetFlag::ownDC, nullptr)
{
    // Black until a plug-in paints.
    setEraseColor(0xFF000000);
}

OxbelDirect::~OxbelDirect()
{
    // The window goes while this object is whole; the plug-in's window goes with it.
    killTimer(1);
    destroy();
}

bool OxbelDirect::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"OxbelDirect") == 0 || uiObject::isA(name);
}

void OxbelDirect::update(const uiUpdate& u)
{
    uiObject::update(u);
    // start() comes before the attributes: the position is in pixels of the layout's window, which
    // start() makes the parent, and loadPlugin() ends by setting the mouse control to 0, which
    // applyAttributes() then replaces with the attribute's value.
    if (u.compareI(u"builded") == 0)
        start();
    applyAttributes();
}

void OxbelDirect::applyAttributes()
{
    const int x = attrInt(u"uix");
    const int y = attrInt(u"uiy");
    const int w = attrInt(u"uiwidth");
    int h = attrInt(u"uiheight");
    if (h <= 0)
        h = 1;
    // Only a changed value moves the window. The height is compared after its correction, so a
    // "uiheight" that stays 0 is stored as 1 and causes no further move.
    if (!_placed || x != _winX || y != _winY || w != _winWidth || h != _winHeight) {
        _placed = true;
        _winX = x;
        _winY = y;
        _winWidth = w;
        _winHeight = h;
        setGeometry(x, y, w, h);
    }
    const bool show = attrInt(u"uishow") != 0;
    if (show != _visible) {
        _visible = show;
        if (show)
            vwin::vWidget::show();
        else
            vwin::vWidget::hide();
    }
    // Sent at every update, not just on a change: loadPlugin() and video_stop set the control to 0
    // behind the attribute's back, and the next update restores it.
    if (_entries.setcontrol)
        _entries.setcontrol(attrInt(u"control") != 0 ? 1 : 0);
}

// The plug-in starts only inside the layout's window: without one the window stays black.
void OxbelDirect::start()
{
    uiObject* top = rootObject();
    uiObject* layoutWidget = top ? top->find(u"", u"uiWidget") : nullptr;
    const HWND layoutWindow = layoutWidget ? windowOfValue(layoutWidget->attrInt(u"hwnd")) : nullptr;
    if (layoutWindow) {
        // The window must be in the layout before a plug-in is chosen, because loadPlugin() hands
        // winId() to the plug-in's startup.
        reparent(layoutWindow, true);
        if (choosePlugin())
            ShowWindowAsync(winId(), SW_SHOW);
    }
    // The timer runs even when no plug-in was started; showTime() then returns at once for want of
    // _getposition@4.
    startTimer(1, 500);
}

void OxbelDirect::close()
{
    // Recording and replay end first, while the window still has its place in the layout. A
    // recording cut off here still becomes the one to replay.
    stopAll();
    // Out of the layout's window, so the plug-in's window is not destroyed with it while the
    // plug-in still holds it; hidden, so it shows nowhere meanwhile.
    vwin::vWidget::hide();
    reparent(nullptr, false);
    uiObject::close();
}

bool OxbelDirect::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    // The handlers' results are dropped: whether or not a branch matched, the command goes on to
    // uiObject::command().
    if (cmd->is(uiCmds::info))
        info(*cmd);
    else if (cmd->is(uiCmds::zav_message))
        message(*cmd);
    else
        video(*cmd);
    return uiObject::command(cmd);
}

// Every code that begins with "X" is the cutter's: an unknown one is logged.
const uiCmdList* OxbelDirect::commandsTaken() const
{
    // Built once and shared by all objects of the class. The list mirrors the branches of info(),
    // message() and video(), so a branch added there needs its entry here.
    static const uiCmdList taken{{uiCmds::info, u"zav_participant"},
                                 {uiCmds::info, u"zav_participant_path"},
                                 {uiCmds::info, u"zav_expert_authorize"},
                                 {uiCmds::info, u"zav_send_marks"},
                                 {uiCmds::zav_message, u"X"},
                                 {uiCmds::zav_message, u"PC"},
                                 {uiCmds::zav_message, u"YH"},
                                 {uiCmds::zav_message, u"YM"},
                                 {uiCmds::video_play},
                                 {uiCmds::video_seek},
                                 {uiCmds::video_setpos},
                                 {uiCmds::video_startrecord},
                                 {uiCmds::video_stoprecord},
                                 {uiCmds::video_pause},
                                 {uiCmds::video_stop},
                                 {uiCmds::video_set_speed},
                                 {uiCmds::video_reinit},
                                 {uiCmds::video_resync},
                                 {uiCmds::video_time_zero}};
    return ownNames<OxbelDirect>(taken);
}

bool OxbelDirect::info(uiCmd& cmd)
{
    const vcore::str& key = cmd.arg(0);
    if (same(key, u"zav_participant")) {
        // Cleared whatever "messages" says, unlike addMessage() and removeMessage(). The layout
        // follows because the height left for the video depends on the bands.
        _messages.clear();
        layout();
    } else if (same(key, u"zav_participant_path")) {
        // The argument comes without an extension: "run7" becomes "run7.mpg". Replays keep to
        // _playPath, which changes only when a running recording stops.
        _recordPath = cmd.arg(1);
        _recordPath += u".mpg";
    } else if (same(key, u"zav_expert_authorize")) {
        if (cmd.argInt(1) != 0)
            addMessage(u"Elements authorized");
        else
            removeMessage(u"Elements authorized");
    } else if (same(key, u"zav_send_marks")) {
        // The list is changed directly, so "messages" is checked here, and one layout serves both
        // removals.
        if (messagesOn() && cmd.argInt(1) != 0) {
            _messages.removeStarting(u"Please");
            _messages.remove(u"HURRY UP!");
            layout();
        }
    } else {
        return false;
    }
    return true;
}

bool OxbelDirect::message(uiCmd& cmd)
{
    vcore::str code(cmd.arg(0));
    // Filled by the branches that reach logLine() at the end; the others return before it.
    vcore::str line;
    if (same(code, u"XR")) {
        startRecording();
        giveRoot(u"video_record");
        line.sprintf(u"VIDEO: START recording with %.1f frames per sec", _frameRate);
    } else if (same(code, u"XS")) {
        stopRecording();
        line.sprintf(u"VIDEO: STOP recording with %.1f frames per sec", _frameRate);
    } else if (same(code, u"XN")) {
        // Kept even when the plug-in has no setFPS, because storePoint() converts frames to
        // seconds with it.
        _frameRate = cmd.argDouble(1);
        const int result = _entries.setFPS ? _entries.setFPS(_frameRate) : replay::resultNoInstance;
        line.sprintf(u"VIDEO: %.1f frames per sec, dll_setFPS->%d", _frameRate, result);
    } else if (same(code, u"XI") || same(code, u"XO")) {
        storePoint(cmd, same(code, u"XO"));
        // storePoint() has already written its own log line.
        return true;
    } else if (code.len() && (code[0] == u'X' || code[0] == u'x')) {
        // This catch-all must stay below the known X codes or it would swallow them. The length is
        // tested first so that an empty code is never indexed.
        line.sprintf(u"VIDEO: Unknown Video message: %s", code.getWCStr());
    } else if (same(code, u"PC")) {
        stopAll();
        return true;
    } else if (code == u"YH") {
        std::printf("OxbelDirect::command: YH %s\n", code.getStr());
        std::fflush(stdout);
        addMessage(u"HURRY UP!");
        return true;
    } else if (code == u"YM") {
        // The unlock text is not shown itself; it takes away the band that an earlier YM with the
        // locked text added through the other branch.
        if (same(cmd.arg(1), u"Judges panel is unlocked."))
            removeMessage(u"Judges panel is locked.");
        else
            addMessage(cmd.arg(1).getWCStr());
        return true;
    } else {
        return false;
    }
    logLine(line);
    return true;
}

void OxbelDirect::storePoint(uiCmd& cmd, bool out)
{
    const int n = cmd.argInt(1);
    const double frame = cmd.argDouble(2);
    // A rate of 0 or less would make the division meaningless, so the frame number then counts as
    // seconds. At 30 frames per second, frame 450 gives 15.00 s; for element 3 that goes to
    // _marks[3] as the in point or _marks[23] as the out point.
    const double rate = _frameRate > 0 ? _frameRate : 1.0;
    const double seconds = frame / rate;
    // Outside 1 to 20 nothing is stored; the log still shows the seconds it would have been.
    if (n >= 1 && n <= elements)
        _marks[n + (out ? elements : 0)] = seconds;
    vcore::str line;
    if (out)
        line.sprintf(u"VIDEO: #%02d OUT %6d - %.2f - POS=%.2f", n, truncated(frame), seconds, position());
    else
        line.sprintf(u"VIDEO: #%02d IN  %6d - %.2f", n, truncated(frame), seconds);
    logLine(line);
}

bool OxbelDirect::video(uiCmd& cmd)
{
    if (cmd.is(uiCmds::video_play)) {
        playElement(cmd.argInt(0));
    } else if (cmd.is(uiCmds::video_seek)) {
        if (_replayActive) {
            // One unit is 0.04 s, so an argument of 25 steps 1 second and -5 steps back 0.2.
            if (_entries.step)
                _entries.step(cmd.argInt(0) * 0.04);
            // Stepping counts as paused, so the next video_pause resumes at 1.0 instead of
            // pausing.
            _speed = 0.0;
        }
    } else if (cmd.is(uiCmds::video_setpos)) {
        const double fraction = cmd.argDouble(0);
        std::printf("++++++++++++++++++++++++++++++++++++++GOTO: %.2f\r\n", fraction);
        std::fflush(stdout);
        if (_entries.setpos)
            _entries.setpos(fraction);
    } else if (cmd.is(uiCmds::video_startrecord)) {
        startRecording();
    } else if (cmd.is(uiCmds::video_stoprecord)) {
        stopRecording();
    } else if (cmd.is(uiCmds::video_pause)) {
        togglePause();
    } else if (cmd.is(uiCmds::video_stop)) {
        if (_entries.setcontrol)
            _entries.setcontrol(0);
        stopAll();
    } else if (cmd.is(uiCmds::video_set_speed)) {
        if (_replayActive) {
            // A speed of 0 is what togglePause() takes for a pause. Without an active replay the
            // value is dropped, and playRange() starts each replay at 1.0.
            _speed = cmd.argDouble(0);
            if (_entries.speed)
                _entries.speed(_speed);
        }
    } else if (cmd.is(uiCmds::video_reinit)) {
        restart();
    } else if (cmd.is(uiCmds::video_resync)) {
        resynchronise();
    } else if (cmd.is(uiCmds::video_time_zero)) {
        // showTime() passes this to timeText() as its zero; playElement() sets it back to 0.
        _marks[0] = position();
    } else {
        return false;
    }
    return true;
}

void OxbelDirect::addMessage(const char16_t* text)
{
    // With "messages" at 0 the text is not stored, so switching the attribute on later does not
    // bring it up.
    if (!messagesOn())
        return;
    _messages.add(vcore::str(text));
    layout();
}

void OxbelDirect::removeMessage(const char16_t* text)
{
    if (!messagesOn())
        return;
    _messages.remove(text);
    layout();
}

void OxbelDirect::giveRoot(const char16_t* name)
{
    uiObject* top = rootObject();
    if (!top)
        return;
    uiCmd cmd{vcore::str(name)};
    // The root runs the command before this returns, which is why a local object is enough;
    // showTime() posts its command instead.
    top->command(&cmd);
}
