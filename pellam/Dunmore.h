#pragma once

#include "fenrow/dv/dvReplay.h"
#include "framework/core/lib.h"
#include "pellam/VideoReplayBase.h"
#include "platform/types.h"

#include <cstdint>

namespace vwin {
class vWidget;
}

// The DV engine: Fenrow's DV library ("fenrow_dv.dll", that is "fenrow_dv.so" beside the
// program) driven through its dvReplay_ functions. The library captures the camera into its own
// record file and draws the live or replayed video into a window of its own inside the host's
// video window; the engine turns seconds into frame numbers at the library's frame rate and keeps
// the picture covering the video window at 4:3.
//
// The library, once loaded, stays loaded for the life of the process, so a later engine finds its
// capture running. Called on the host's window thread only.
class Dunmore : public VideoReplayBase {
public:
    // Loads the library and shows its video in `video` (borrowed: the host's video window, which
    // outlives the engine). started() tells whether the library's video came up.
    explicit Dunmore(vwin::vWidget& video);
    ~Dunmore() override = default;

    // Ends the recording and the replay: live video again.
    bool stop() override;
    bool stopReplay() override;
    bool stopRecord() override;
    // Records into the library's own record file; the name is only printed.
    bool record(const vcore::str& file) override;
    // Frames from × rate to to × rate of the library's play file; the name is not used.
    bool play(const vcore::str& file, double from, double to) override;
    // Pauses, or takes up the remembered speed again.
    bool pause() override;
    // Pauses and moves by that many seconds, at least one frame in the step's direction.
    bool step(double seconds) override;
    bool speed(double v) override;
    // The library has no zoom.
    bool zoom(double z) override;
    bool midposition(double x, double y) override;
    // The played frame in seconds.
    double getposition() override;
    // Covers width × height with a 4:3 picture, cropped where the area is of another aspect.
    bool resize(int width, int height, int keepAspect) override;
    // Whether the camera delivered a frame within the last second.
    bool plugged() override;

    // A camera silent for longer counts as unplugged.
    static constexpr uint64_t kSilence = 1000;

private:
    // The library's frame rate; 25 when it has none or answers 0.
    double rate() const;
    // The played frame's low 32 bits, as a signed number; false without the query.
    bool playedFrame(int32_t& frame) const;
    // A function the library is asked for by name at each use.
    void* function(const char* name) const;

    vcore::lib m_library;
    HWND m_parent = nullptr;
    // Looked up in this order, each null when the library lacks it; some are never called.
    decltype(&dvReplay_init) m_init = nullptr;
    decltype(&dvReplay_reinit) m_reinit = nullptr;
    decltype(&dvReplay_setSize) m_setSize = nullptr;
    decltype(&dvReplay_setPos) m_setPos = nullptr;
    decltype(&dvReplay_live) m_live = nullptr;
    decltype(&dvReplay_startRecord) m_startRecord = nullptr;
    decltype(&dvReplay_stopRecord) m_stopRecord = nullptr;
    decltype(&dvReplay_call) m_call = nullptr;
    decltype(&dvReplay_replay) m_replay = nullptr;
    decltype(&dvReplay_seekPosition) m_seekPosition = nullptr;
    decltype(&dvReplay_getTime) m_getTime = nullptr;
    // dvReplay_getFrame, or dvReplay_playedFrame in a library without it (as Fenrow is).
    decltype(&dvReplay_playedFrame) m_getFrame = nullptr;
    decltype(&dvReplay_speed) m_currentSpeed = nullptr;
    decltype(&dvReplay_playing) m_playingCall = nullptr;
    decltype(&dvReplay_framesPerSecond) m_framesPerSecond = nullptr;
    decltype(&dvReplay_frameCount) m_frameCount = nullptr;
    // What the library was last given by dvReplay_setPos and dvReplay_setSize.
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    // When plugged() last found frames delivered, and whether it ever did.
    uint64_t m_lastFrame = 0;
    bool m_framesSeen = false;
};
