// The DV panel's life, its updates, the commands it follows and its mouse and wheel.

#include "kelvo/replay/uiVideoCore.h"

#include "framework/win/vMouseEvent.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiUpdate.h"
#include "platform/user/input.h"
#include "platform/user/window.h"

#include <cstdio>

namespace {

// The wheel's notch.
constexpr int kNotch = 120;

bool same(const vcore::str& a, const char16_t* b)
{
    return a.compareI(b) == 0;
}

// The handle a layout attribute holds: its 32-bit value, 0 for none.
HWND windowOfValue(int32_t value)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
}

int delayPortOf(const uiObject& panel)
{
    const char16_t* text = panel.attrText(u"delayport");
    return text && *text ? panel.attrInt(u"delayport") : uiVideoCore::defaultDelayPort;
}

} // namespace

uiVideoCore::uiVideoCore(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes), vwin::vWidget(u"VideoCore", vwin::widgetFlag::popup, nullptr), _probe(_stopwatch)
{
    // Black until the library's video covers it.
    setEraseColor(0xFF000000);
}

// The layout reader gives the attributes after making the object: the probe's port is known once
// the element is read, and only then is it bound.
void uiVideoCore::startProbe()
{
    const int port = delayPortOf(*this);
    if (_probe.opened() && _probeAsked == port)
        return;
    _probeAsked = port;
    if (!_probe.start(port)) {
        std::printf("uiVideoCore: no delay probe on port %d\n", port);
        std::fflush(stdout);
    }
}

uiVideoCore::~uiVideoCore()
{
    // The probe's thread ends before the stopwatch it steps.
    _probe.close();
    destroy();
}

bool uiVideoCore::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiVideoCore") == 0 || uiObject::isA(name);
}

void uiVideoCore::update(const uiUpdate& u)
{
    uiObject::update(u);
    if (u.compareI(u"builded") == 0) {
        startProbe();
        start();
    }
    applyAttributes();
}

HWND uiVideoCore::layoutWindow()
{
    uiObject* top = rootObject();
    uiObject* layoutWidget = top ? top->find(u"", u"uiWidget") : nullptr;
    return layoutWidget ? windowOfValue(layoutWidget->attrInt(u"hwnd")) : nullptr;
}

// Nothing is loaded without the layout's window to show the video in.
void uiVideoCore::start()
{
    uiObject* top = rootObject();
    uiObject* layoutWidget = top ? top->find(u"", u"uiWidget") : nullptr;
    if (!layoutWidget)
        return;
    const HWND window = windowOfValue(layoutWidget->attrInt(u"hwnd"));
    reparent(window, true);
    if (!window)
        return;
    vwin::vWidget::hide();
    _visible = false;
    _initialized = false;
    const char16_t* name = attrText(u"dll");
    if (load(name && *name ? name : u"fenrow.dll") && _init) {
        _initWindow = winId();
        _initialized = _init(_initWindow) != 0;
    }
    if (_initialized) {
        // The library's video window covers the panel.
        setEraseMode(0);
        repaint();
        if (_setPos)
            _setPos(0, 0);
        // The layout placed the panel before the library was there: the library learns the size
        // now, or its picture would keep the camera's own size until the panel's changed.
        if (_setSize && _width > 0 && _height > 0)
            _setSize(_width, _height);
    } else {
        setEraseColor(0xFF000000);
        setAttr(u"uishow", 1);
    }
}

void uiVideoCore::applyAttributes()
{
    const int x = attrInt(u"uix");
    const int y = attrInt(u"uiy");
    const int w = attrInt(u"uiwidth");
    const int h = attrInt(u"uiheight");
    const bool visible = attrInt(u"uishow") != 0 && _initialized;
    // A library that did not start is told nothing more.
    if ((w != _width || h != _height) && _setSize && _initialized)
        _setSize(w, h);
    if (x != _x || y != _y || w != _width || h != _height)
        setGeometry(x, y, w, h);
    if (visible != _visible)
        ShowWindowAsync(winId(), visible ? SW_SHOW : SW_HIDE);
    _x = x;
    _y = y;
    _width = w;
    _height = h;
    _visible = visible;
}

void uiVideoCore::close()
{
    forget();
    uiObject::close();
}

bool uiVideoCore::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    if (cmd->is(uiCmds::zav_message)) {
        message(*cmd);
    } else if (cmd->is(uiCmds::info)) {
        if (same(cmd->arg(0), u"zav_participant")) {
            std::printf("no playback\n");
            std::fflush(stdout);
        }
    } else {
        video(*cmd);
    }
    return uiObject::command(cmd);
}

const uiCmdList* uiVideoCore::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::zav_message},       {uiCmds::info, u"zav_participant"},
                                 {uiCmds::video_play},        {uiCmds::video_set_speed},
                                 {uiCmds::video_stop},        {uiCmds::video_pause},
                                 {uiCmds::video_seek}};
    return ownNames<uiVideoCore>(taken);
}

void uiVideoCore::message(uiCmd& cmd)
{
    const vcore::str& code = cmd.arg(0);
    if (same(code, u"XR")) {
        _stopwatch.step();
        // The library's own record file.
        if (_startRecord && _startRecord(nullptr) != 0)
            giveRoot(u"video_record");
    } else if (same(code, u"XS")) {
        if (_stopRecord)
            _stopRecord();
        _stopwatch.clear();
    }
    passOn(cmd);
}

void uiVideoCore::video(uiCmd& cmd)
{
    if (cmd.is(uiCmds::video_play)) {
        if (cmd.argCount() > 0) {
            _lastElement = cmd.argInt(0);
            if (_playElement && _playElement(_lastElement) != 0)
                giveRoot(u"video_replay");
        } else if (_playElement) {
            _playElement(_lastElement);
        }
    } else if (cmd.is(uiCmds::video_set_speed)) {
        setSpeed(cmd.argCount() > 0 ? cmd.argDouble(0) : 0.0);
    } else if (cmd.is(uiCmds::video_stop)) {
        live();
    } else if (cmd.is(uiCmds::video_pause)) {
        togglePause();
    } else if (cmd.is(uiCmds::video_seek)) {
        if (running())
            togglePause();
        seekRelative(cmd.argInt(0));
    }
}

void uiVideoCore::giveRoot(const char16_t* name)
{
    uiObject* top = rootObject();
    if (!top)
        return;
    uiCmd cmd{vcore::str(name)};
    top->command(&cmd);
}

void uiVideoCore::mouseEvent(vwin::vMouseEvent& e)
{
    // The layout sees clicks on the video as its own, at its own client position.
    if (const HWND target = layoutWindow())
        sendMouse(e, target);
    if (e.button() == MK_LBUTTON && e.action() == vwin::vMouseEvent::actionPress)
        togglePause();
}

void uiVideoCore::wheelEvent(vwin::vWheelEvent& e)
{
    // Whole notches only, toward zero.
    const int steps = e.delta() / kNotch;
    if (steps == 0)
        return;
    if (running())
        togglePause();
    seekRelative(steps);
}
