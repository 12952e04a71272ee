#pragma once

#include "framework/core/lib.h"
#include "framework/core/str.h"
#include "pellam/VideoReplayBase.h"
#include "replay/plugin/replayInterface.h"

namespace vnet {
class netPort;
}
namespace vwin {
class vWidget;
}

// The plug-in engine: a replay plug-in file ("Halsted.dll", "Varnell.dll") loaded by name and
// driven through the replay interface, whose instance shows its video in the host's video
// window. Each command that the plug-in carries out is answered by a reply line on the host link
// (every "stopped" and "stopplaying" after a "zooming" line, since ending a replay resets the
// zoom); a command whose entry point the file lacks answers false and sends nothing.
//
// The engine keeps a replay and a recording apart in its own flags (starting one stops the other
// with stop()), while the plug-in itself may go on recording.
class ZevedAdirirIV : public VideoReplayBase {
public:
    // Loads `file` (kept loaded for the life of the process) and starts its instance inside
    // `video` (borrowed: the host's video window, which outlives the engine). Replies go out on
    // `port` (borrowed, the host's link, which outlives the engine).
    ZevedAdirirIV(const char16_t* file, vwin::vWidget& video, vnet::netPort& port);
    // Neither cleans the plug-in up nor unloads it: its instance lives on to the end of the
    // process.
    ~ZevedAdirirIV() override = default;

    bool stop() override;
    bool stopReplay() override;
    bool stopRecord() override;
    bool record(const vcore::str& file) override;
    bool play(const vcore::str& file, double from, double to) override;
    bool pause() override;
    bool step(double seconds) override;
    bool speed(double v) override;
    bool zoom(double z) override;
    bool midposition(double x, double y) override;
    double getposition() override;
    bool resize(int width, int height, int keepAspect) override;

private:
    // Formats with the framework's wide formats and writes the line's 8-bit form to the link.
    void reply(const char16_t* format, ...);

    vcore::lib m_library;
    vnet::netPort& m_port;
    vcore::str m_lastRecording;
    // Looked up in this order; null when the file lacks one. _cleanup@0 is never called.
    replay::startupFunction m_startup = nullptr;
    replay::cleanupFunction m_cleanup = nullptr;
    replay::recordFunction m_record = nullptr;
    replay::playFunction m_play = nullptr;
    replay::stopFunction m_stop = nullptr;
    replay::speedFunction m_speedCall = nullptr;
    replay::stepFunction m_step = nullptr;
    replay::zoomFunction m_zoomCall = nullptr;
    replay::midpositionFunction m_midposition = nullptr;
    replay::getpositionFunction m_getposition = nullptr;
    replay::resizeFunction m_resize = nullptr;
    replay::stopRecordFunction m_stopRecord = nullptr;
    replay::stopReplayFunction m_stopReplay = nullptr;
};
