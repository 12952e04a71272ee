#pragma once

#include "fenrow/dv/dvReplay.h"
#include "framework/core/lib.h"
#include "framework/core/str.h"
#include "framework/win/vWidget.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/replay/videoDelayProbe.h"
#include "kelvo/replay/videoStopwatch.h"

#include <cstdint>

// The DV video panel: records and replays DV video directly through the DV library, loaded into
// the client at run time ("fenrow.dll", that is "fenrow.so" beside the program, the DV library
// under a second name) and driven through its dvReplay_ functions. The library shows its video in
// a window of its own inside the panel's window ("VideoCore"), which is re-parented into the
// layout's window.
//
// It follows the cutter's "XR" and "XS", hands every judging message to the library as a text
// command (so the library's element marks follow the cutter), replays elements on "video_play"
// and offers pause, speed, frame steps and the live picture. Like the other replay objects it
// never consumes a command.
//
// It also measures the video delay: its delay probe (UDP, layout attribute "delayport", 1110 when
// missing, 0 for a port the system chooses) and the messages "XR" and "XS" drive one stopwatch
// whose readings go to standard output.
//
// Layout attributes: "uix", "uiy", "uiwidth", "uiheight", "uishow" (every update), "dll" (the
// library's file name, at "builded"), "delayport" (at "builded": the layout reader gives the
// attributes after making the object, so the probe binds its port once the element is read).
//
// The library, once loaded, stays loaded for the life of the process. Main thread only, but for
// the probe's own thread.
class uiVideoCore : public uiObject, public vwin::vWidget {
public:
    static constexpr int defaultDelayPort = 1110;

    uiVideoCore(uiObject* parent, const char16_t* attributes);
    // The window goes while this object is whole; the library's window goes with it.
    ~uiVideoCore() override;

    using uiObject::update;
    using vwin::vWidget::update;

    bool command(uiCmd* cmd) override;
    // Every received message goes on to the library.
    const uiCmdList* commandsTaken() const override;
    // "builded" loads and starts the library; every update applies the window's attributes.
    void update(const uiUpdate& u) override;
    // Forgets the library's entry points; the library stays loaded.
    void close() override;
    const char16_t* className() const override { return u"uiVideoCore"; }
    bool isA(const char16_t* name) const override;

    bool initialized() const { return _initialized; }
    // The delay probe's port; 0 when it is not open.
    int delayPort() { return _probe.opened() ? static_cast<int>(_probe.port()) : 0; }
    const videoDelayProbe& probe() const { return _probe; }

protected:
    // Passed on to the layout's window; a left press also toggles the pause.
    void mouseEvent(vwin::vMouseEvent& e) override;
    // Whole notches step frames, pausing a running replay first.
    void wheelEvent(vwin::vWheelEvent& e) override;

private:
    // uiVideoCore.cpp
    void startProbe();
    void start();
    void applyAttributes();
    HWND layoutWindow();
    void message(uiCmd& cmd);
    void video(uiCmd& cmd);
    // Gives a command without arguments to the root's command operation.
    void giveRoot(const char16_t* name);

    // uiVideoCore_library.cpp
    bool load(const char16_t* file);
    void forget();
    void passOn(const uiCmd& cmd);
    void playElement(int n);
    void setSpeed(double v);
    void togglePause();
    void seekRelative(int64_t frames);
    bool running();
    void live();
    void* function(const char* name) const;

    vcore::lib _library;
    decltype(&dvReplay_init) _init = nullptr;
    decltype(&dvReplay_reinit) _reinit = nullptr;
    decltype(&dvReplay_setSize) _setSize = nullptr;
    decltype(&dvReplay_setPos) _setPos = nullptr;
    decltype(&dvReplay_startRecord) _startRecord = nullptr;
    decltype(&dvReplay_stopRecord) _stopRecord = nullptr;
    decltype(&dvReplay_call) _call = nullptr;
    decltype(&dvReplay_playElement) _playElement = nullptr;
    decltype(&dvReplay_seekPosition) _seekPosition = nullptr;
    decltype(&dvReplay_getTime) _getTime = nullptr;
    // dvReplay_getFrame, or dvReplay_playedFrame in a library without it (as Fenrow is).
    decltype(&dvReplay_playedFrame) _getFrame = nullptr;
    // Looked up and never called; its signature is no concern here.
    void* _getLength = nullptr;
    decltype(&dvReplay_speed) _speed = nullptr;
    decltype(&dvReplay_playing) _playing = nullptr;
    HWND _initWindow = nullptr;
    bool _initialized = false;
    double _lastSpeed = 0;

    bool _visible = false;
    int _x = 0;
    int _y = 0;
    int _width = 0;
    int _height = 0;

    int _lastElement = 0;
    videoStopwatch _stopwatch;
    videoDelayProbe _probe;
    // The port the probe was last asked for.
    int _probeAsked = -1;
};
