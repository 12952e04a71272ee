// The host replay object's life, its updates and the commands it follows.

#include "kelvo/replay/OxbelCore2.h"

#include "framework/core/wtext.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/replay/internal/numbers.h"
#include "platform/sys/kernel.h"
#include "platform/user/window.h"

#include <cstdio>

using kelvo::replay::truncated;

namespace {

bool same(const vcore::str& a, const char16_t* b)
{
    return a.compareI(b) == 0;
}

// The length is asked first, so a text shorter than the prefix never matches. Characters after the
// prefix do not matter: with the prefix "XI" both "XI" and "XI05" match.
bool startsWith(const vcore::str& text, const char16_t* prefix)
{
    const uint32_t n = static_cast<uint32_t>(vcore::wtext::length(prefix));
    return text.len() >= n && text.compareI(prefix, n) == 0;
}

// The handle a layout attribute holds: its 32-bit value, 0 for none.
HWND windowOfValue(int32_t value)
{
    // The step through uint32_t keeps a value with its top bit set from being sign-extended: on a
    // 64-bit build -2 becomes 0xFFFFFFFE and not 0xFFFFFFFFFFFFFFFE.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
}

// The link's port from the attribute "port": the link's own without one, and for a value that
// is no port.
uint16_t linkPortOf(const uiObject& object)
{
    if (!object.findAttr(u"port"))
        return VideoReplayManager::defaultPort;
    const int port = object.attrInt(u"port");
    // 0 and 65535 both pass. 65536 has to be caught before the cast below, which would quietly
    // turn it into 0.
    if (port < 0 || port > 0xFFFF) {
        std::printf("OxbelCore2: port %d is no port, %d taken\n", port, VideoReplayManager::defaultPort);
        std::fflush(stdout);
        return VideoReplayManager::defaultPort;
    }
    return static_cast<uint16_t>(port);
}

} // namespace

OxbelCore2::OxbelCore2(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes),
      vwin::vWidget(u"ReplayCore", vwin::widgetFlag::popup | vwin::widgetFlag::ownDC, nullptr),
      _manager(VideoReplayManager::deferred{})
{
    _root = rootObject();
    // The paint covers the whole window.
    setEraseMode(0);
    // Both handlers are connected before listenOn() binds the port at "builded", so the first line
    // of a host already finds them.
    _manager.connect(u"command", this, this, &OxbelCore2::onCommand);
    _manager.connect(u"info", this, this, &OxbelCore2::onInfo);
}

// The window goes last: the link's handlers run on the port's thread, so slots and link are shut
// before anything they could use is taken down.
OxbelCore2::~OxbelCore2()
{
    closeSlots();
    _manager.close();
    destroy();
}

// A null name is compared as the empty text, which does not match here; the base gets the name as
// it came.
bool OxbelCore2::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"OxbelCore2") == 0 || uiObject::isA(name);
}

void OxbelCore2::update(const uiUpdate& u)
{
    uiObject::update(u);
    // The layout reader gives the attributes after making the object: the port they name is
    // known once the element is read, before the host is started, and only then is it bound.
    if (u.compareI(u"builded") == 0)
        _manager.listenOn(linkPortOf(*this));
    applyAttributes(u);
}

// Runs at every update, so each value is compared with the one kept and only a change is passed
// on. The size starts as 0 by 0 and a missing or negative size counts as 1, so the first update
// always sets the geometry, even for a layout that names none.
void OxbelCore2::applyAttributes(const uiUpdate& u)
{
    const int x = attrInt(u"uix");
    const int y = attrInt(u"uiy");
    int w = attrInt(u"uiwidth");
    int h = attrInt(u"uiheight");
    if (w <= 0)
        w = 1;
    if (h <= 0)
        h = 1;
    if (x != _x || y != _y || w != _width || h != _height) {
        _x = x;
        _y = y;
        _width = w;
        _height = h;
        setGeometry(x, y, w, h);
    }
    const bool control = attrInt(u"control") != 0;
    if (control != _control) {
        _control = control;
        _manager.control(control);
    }
    if (u.compareI(u"moved") == 0)
        sendGeometry();
    if (u.compareI(u"completed") == 0)
        startHost();
    // Stands after the start, so a visibility that changes together with "completed" still reaches
    // the manager. If the start waits, finishStart() sends the value kept here once more.
    const bool show = attrInt(u"uishow") != 0;
    if (show != _uishow) {
        _uishow = show;
        vwin::vWidget::show(show);
        _manager.windowShow(show);
    }
}

// The host starts only for a layout that has a window: its own window is re-parented there
// first, so the host's window can lie over it. While a host of an earlier run may still connect,
// the start waits on a timer of the own window, so the station's window shows meanwhile.
void OxbelCore2::startHost()
{
    uiObject* layoutWidget = _root ? _root->find(u"", u"uiWidget") : nullptr;
    if (!layoutWidget)
        return;
    // Without a window handle nothing is started and the tree is told neither "started" nor
    // "failed".
    const HWND layoutWindow = windowOfValue(layoutWidget->attrInt(u"hwnd"));
    if (!layoutWindow)
        return;
    reparent(layoutWindow, true);
    // Applied again explicitly, because applyAttributes() shows or hides the window only when
    // "uishow" changes.
    vwin::vWidget::show(_uishow);
    if (_manager.awaitsEarlierHost()) {
        _startWaits = true;
        startTimer(kStartTimer, 100);
        return;
    }
    finishStart();
}

void OxbelCore2::timerEvent(char id)
{
    // While the earlier host may still connect, the timer is left running and the next tick asks
    // again. A tick of another timer, or one that arrives after cancelStart(), ends here too.
    if (id != kStartTimer || !_startWaits || _manager.awaitsEarlierHost())
        return;
    // The timer is ended before the start, so a later tick cannot start the host a second time.
    cancelStart();
    finishStart();
}

// An explicit start or end replaces the start that waits; a tick already queued finds nothing
// to do.
void OxbelCore2::cancelStart()
{
    _startWaits = false;
    killTimer(kStartTimer);
}

// Hands the manager the whole state after the start, since applyAttributes() sends control and
// visibility only when they change and may have done so before this host existed. The state is
// given after a failed start too; the result only decides which word the tree hears.
void OxbelCore2::finishStart()
{
    const bool started = _manager.startProcess(attrText(u"param"));
    _manager.windowParent(winId());
    _manager.control(_control);
    _manager.windowShow(_uishow);
    sendGeometry();
    tellPellam(started ? u"started" : u"failed");
}

void OxbelCore2::close()
{
    // First of all, so that a start still waiting cannot bring up a host after this object has
    // closed.
    cancelStart();
    _manager.send(vcore::str(u"stop"));
    // The host's engine gets a moment to stop its recording before the host is ended.
    Sleep(100);
    _manager.stopProcess();
    tellPellam(u"stopped");
    uiObject::close();
}

bool OxbelCore2::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    // The answers of message() and video() are dropped on purpose: what goes back is the base's
    // answer, so handling a command here does not stop it. Whatever is not one of the three names
    // tested goes to video(), which ignores names it does not know.
    if (cmd->is(uiCmds::info))
        info(*cmd);
    else if (cmd->is(uiCmds::zav_message))
        message(*cmd);
    else if (cmd->is(uiCmds::anim))
        _manager.watchdog();
    else
        video(*cmd);
    return uiObject::command(cmd);
}

const uiCmdList* OxbelCore2::commandsTaken() const
{
    // Mirrors the branches of command(), info(), message() and video(): a branch added there needs
    // its entry here. The list is built once, at the first call.
    static const uiCmdList taken{{uiCmds::info, u"zav_participant_path"},
                                 {uiCmds::info, u"zav_expert_authorize"},
                                 {uiCmds::info, u"zav_send_marks"},
                                 {uiCmds::info, u"zav_participant"},
                                 {uiCmds::zav_message, u"XR"},
                                 {uiCmds::zav_message, u"XS"},
                                 {uiCmds::zav_message, u"XN"},
                                 {uiCmds::zav_message, u"XI"},
                                 {uiCmds::zav_message, u"XO"},
                                 {uiCmds::zav_message, u"XD"},
                                 {uiCmds::zav_message, u"QR"},
                                 {uiCmds::zav_message, u"YH"},
                                 {uiCmds::zav_message, u"YM"},
                                 {uiCmds::anim},
                                 {uiCmds::video_play},
                                 {uiCmds::video_seek},
                                 {uiCmds::video_to_start},
                                 {uiCmds::video_startrecord},
                                 {uiCmds::video_stoprecord},
                                 {uiCmds::video_pause},
                                 {uiCmds::video_stop},
                                 {uiCmds::video_set_speed},
                                 {uiCmds::focus},
                                 {uiCmds::keydown},
                                 {uiCmds::video_reinit},
                                 {uiCmds::video_time_zero}};
    return ownNames<OxbelCore2>(taken);
}

void OxbelCore2::info(uiCmd& cmd)
{
    const vcore::str& key = cmd.arg(0);
    if (same(key, u"zav_participant_path")) {
        // The path comes without an extension: "Competitor07" becomes "Competitor07.mpg". The
        // element goes back to 0, for which inPoint() and outPoint() both give 0, so points of the
        // previous performance's element are not replayed by default.
        _recordFile = cmd.arg(1);
        _recordFile += u".mpg";
        _currentElement = 0;
    } else if (same(key, u"zav_expert_authorize")) {
        if (!messagesOn())
            return;
        if (cmd.argInt(1) != 0)
            _manager.addMessage(vcore::str(u"Elements authorized"));
        else
            _manager.removeMessage(u"Elements authorized");
        messagesChanged();
    } else if (same(key, u"zav_send_marks")) {
        if (!messagesOn() || cmd.argInt(1) == 0)
            return;
        _manager.keepAuthorized();
        messagesChanged();
    } else if (same(key, u"zav_participant")) {
        // A new participant returns the picture to live and empties the list whether or not
        // "messages" is set, unlike the branches above.
        _manager.live();
        _manager.clearMessages();
        messagesChanged();
    }
}

// Every line of the judging passes here: nothing is copied or made for a line this object ignores.
bool OxbelCore2::message(uiCmd& cmd)
{
    const vcore::str& code = cmd.arg(0);
    if (same(code, u"XR")) {
        _manager.record(_recordFile);
        // Should this command come back here through the root, video() has no branch for it, so it
        // cannot go round in a loop. The same holds for "video_replay".
        uiCmd recorded{vcore::str(u"video_record")};
        giveRoot(recorded);
    } else if (same(code, u"XS")) {
        _manager.stopRecord();
        _currentElement = 0;
    } else if (same(code, u"XN")) {
        // Kept as received, even 0 or less; the places that divide by it take 1 instead, and then
        // a frame number counts as seconds.
        _frameRate = cmd.argDouble(1);
        std::printf("%d frames per sec\n", truncated(_frameRate));
        std::fflush(stdout);
    } else if (startsWith(code, u"XI") || startsWith(code, u"XO")) {
        storePoint(cmd, startsWith(code, u"XO"));
    } else if (startsWith(code, u"XD")) {
        // At 30 frames per second an argument of 45 gives an offset of 1.5 seconds.
        const double rate = _frameRate > 0 ? _frameRate : 1.0;
        _manager.offset(static_cast<float>(cmd.argDouble(2)) / rate);
    } else if (startsWith(code, u"QR")) {
        _manager.start(static_cast<float>(cmd.argDouble(1)));
    } else if (code == u"YH") {
        if (messagesOn()) {
            _manager.addMessage(vcore::str(u"HURRY UP!"));
            messagesChanged();
        }
    } else if (code == u"YM") {
        if (messagesOn()) {
            // The unlocking line is not shown itself: it takes away the locking line that an
            // earlier "YM" added.
            if (startsWith(cmd.arg(1), u"Judges panel is unlocked."))
                _manager.removeMessage(u"Judges panel is locked.");
            else
                _manager.addMessage(cmd.arg(1));
            messagesChanged();
        }
    } else {
        return false;
    }
    return true;
}

// At 30 frames per second, frame 450 of element 3 is 15.00 seconds, kept in _in[3] or in _out[2].
// The two arrays are shifted by one against each other, so read them through inPoint() and
// outPoint(). Numbers outside 1 to 20 are dropped.
void OxbelCore2::storePoint(uiCmd& cmd, bool out)
{
    const int n = cmd.argInt(1);
    if (n < 1 || n > elements)
        return;
    const double frame = cmd.argDouble(2);
    const double rate = _frameRate > 0 ? _frameRate : 1.0;
    const double seconds = frame / rate;
    if (out)
        _out[n - 1] = seconds;
    else
        _in[n] = seconds;
    // Both formats take the same three arguments in the same order and have to be changed
    // together.
    std::printf(out ? "#%02d OUT %6d - %.2f\n" : "#%02d IN  %6d - %.2f\n", n, truncated(frame), seconds);
    std::fflush(stdout);
}

bool OxbelCore2::video(uiCmd& cmd)
{
    if (cmd.is(uiCmds::video_play)) {
        const int n = cmd.argInt(0);
        // A number outside 1 to 20 keeps the current element, so such a play repeats the one
        // chosen last. With no element chosen both points are 0.
        if (n >= 1 && n <= elements)
            _currentElement = n;
        // Position and time zero are reset before the play is sent, so a zero set during an
        // earlier replay does not shift the new one.
        _lastPosition = 0.0;
        _timeZero = 0.0;
        _manager.play(inPoint(_currentElement), outPoint(_currentElement));
        uiCmd replay{vcore::str(u"video_replay")};
        giveRoot(replay);
    } else if (cmd.is(uiCmds::video_seek)) {
        // The factor is fixed and does not follow _frameRate: 5 steps by 0.2, and -5 by -0.2,
        // which is backwards.
        _manager.step(cmd.argInt(0) * 0.04);
    } else if (cmd.is(uiCmds::video_to_start)) {
        _manager.seek(inPoint(_currentElement));
    } else if (cmd.is(uiCmds::video_startrecord)) {
        _manager.record(_recordFile);
    } else if (cmd.is(uiCmds::video_stoprecord)) {
        // The recording is stopped here without waiting for the "XS" to come round. This branch
        // leaves the current element alone; only the "XS" branch of message() resets it.
        uiCmd stop(u"zav_message_send", u"!calc", u"", u"XS");
        giveRoot(stop);
        _manager.stopRecord();
    } else if (cmd.is(uiCmds::video_pause)) {
        _manager.pause();
    } else if (cmd.is(uiCmds::video_stop)) {
        _manager.stopRecord();
        _manager.live();
    } else if (cmd.is(uiCmds::video_set_speed)) {
        _manager.speed(cmd.argDouble(0));
    } else if (cmd.is(uiCmds::focus)) {
        _manager.windowFocus(cmd.argInt(0) != 0);
    } else if (cmd.is(uiCmds::keydown)) {
        if (same(cmd.arg(0), u"F7")) {
            cancelStart();
            _manager.stopProcess();
            tellPellam(u"stopped");
        } else if (same(cmd.arg(0), u"F8")) {
            cancelStart();
            tellPellam(_manager.startProcess(attrText(u"param")) ? u"started" : u"failed");
        }
    } else if (cmd.is(uiCmds::video_reinit)) {
        cancelStart();
        _manager.stopProcess();
        // Blocks the main thread for a tenth of a second between the end of the old host and the
        // start of the new one.
        Sleep(100);
        tellPellam(_manager.startProcess(attrText(u"param")) ? u"started" : u"failed");
    } else if (cmd.is(uiCmds::video_time_zero)) {
        // The last position reported becomes the zero: after a report of 12.5 the time display
        // counts from 12.5. Both values are atomic because the port's thread uses them too.
        _timeZero = _lastPosition.load();
    } else {
        return false;
    }
    return true;
}

void OxbelCore2::messagesChanged()
{
    vwin::vWidget::invalidate();
}

void OxbelCore2::tellPellam(const char16_t* text)
{
    uiCmd cmd(u"info", u"Pellam", text);
    giveRoot(cmd);
}

// Off the main thread the root's command operation posts a copy to the main window.
void OxbelCore2::giveRoot(uiCmd& cmd)
{
    // The command is a local of the caller and is lent only for this call.
    if (_root)
        _root->command(&cmd);
}
