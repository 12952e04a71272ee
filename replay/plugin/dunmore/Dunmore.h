#pragma once

#include "fenrow/dv/dvReplay.h"
#include "framework/core/lib.h"
#include "platform/types.h"

#include <cstdint>

// The DV replay plug-in: the replay interface over Fenrow's DV library. The library does all the
// work (capture into its record file, the video in a window of its own inside the host's, replay
// of any range of frames); the plug-in loads it, finds its functions by name and turns seconds
// into frame numbers at the library's frame rate.
//
// The host's thread makes every call; the plug-in adds no thread and no lock.
class Dunmore {
public:
    // Loads "fenrow_dv.dll" (which builds the library's front end) and shows its video in
    // `parent` (borrowed); started() tells whether that worked.
    explicit Dunmore(HWND parent);
    // Unloads the library, and with it the library's front end.
    virtual ~Dunmore();
    Dunmore(const Dunmore&) = delete;
    Dunmore& operator=(const Dunmore&) = delete;

    // The process's one instance, made and ended by the exported functions; null when none.
    static Dunmore* instance();

    bool started() const { return _started; }
    // Records into the library's own record file.
    bool record();
    void stopRecord();
    // Frames from × rate to to × rate of the library's play file.
    bool play(double from, double to);
    // Ends a recording, and the replay: live video again.
    void stop();
    // False when the library has no speed.
    bool speed(double v);
    // Pauses and moves the play position by that many seconds, at least one frame.
    bool step(double seconds);
    // The played frame in seconds.
    double getposition();
    // The video fills width × height of the parent, whatever its aspect.
    virtual bool resize(int width, int height, int keepAspect);

private:
    // The library's frame rate; 25 when it cannot tell.
    uint32_t _rate();
    // The played frame's low 32 bits, as a signed number; false without the query.
    bool _playedFrame(int32_t& frame);
    // A function the library is asked for by name at each use.
    void* _function(const char* name) const;

    vcore::lib _library;
    HWND _parent = nullptr;
    decltype(&dvReplay_init) _init = nullptr;
    decltype(&dvReplay_reinit) _reinit = nullptr;
    decltype(&dvReplay_setSize) _setSize = nullptr;
    decltype(&dvReplay_setPos) _setPos = nullptr;
    decltype(&dvReplay_live) _live = nullptr;
    decltype(&dvReplay_startRecord) _startRecord = nullptr;
    decltype(&dvReplay_stopRecord) _stopRecord = nullptr;
    decltype(&dvReplay_call) _call = nullptr;
    decltype(&dvReplay_replay) _replay = nullptr;
    decltype(&dvReplay_seekPosition) _seekPosition = nullptr;
    decltype(&dvReplay_getTime) _getTime = nullptr;
    // dvReplay_getFrame, or dvReplay_playedFrame in a library without it (as Fenrow is).
    decltype(&dvReplay_playedFrame) _getFrame = nullptr;
    decltype(&dvReplay_speed) _speed = nullptr;
    decltype(&dvReplay_playing) _playing = nullptr;
    decltype(&dvReplay_framesPerSecond) _framesPerSecond = nullptr;
    decltype(&dvReplay_frameCount) _frameCount = nullptr;
    int _x = 0;
    int _y = 0;
    bool _started = false;
};
