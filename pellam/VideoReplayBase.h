#pragma once

#include "framework/core/str.h"

// A replay engine of the replay host: what the host window drives its video through, whatever
// the source (a DV camera through the DV library, or a replay plug-in). The host builds an engine
// when it starts and at F6, and deletes it at F6, at "done" and when its window closes.
//
// Deleting an engine runs no clean-up of what it loaded: a library, once loaded, stays loaded for
// the life of the process.
//
// Engines take no locks: the host makes every call on its window's thread.
class VideoReplayBase {
public:
    VideoReplayBase() = default;
    virtual ~VideoReplayBase() = default;
    VideoReplayBase(const VideoReplayBase&) = delete;
    VideoReplayBase& operator=(const VideoReplayBase&) = delete;

    // Stops everything: the replay and, in the engine's own state, the recording.
    virtual bool stop() = 0;
    // Ends the replay: back to the live picture.
    virtual bool stopReplay() = 0;
    virtual bool stopRecord() = 0;
    // `file` as the host link named it, each character one byte of the name.
    virtual bool record(const vcore::str& file) = 0;
    // Replays from..to (seconds) of the recording `file`.
    virtual bool play(const vcore::str& file, double from, double to) = 0;
    // Toggles the pause.
    virtual bool pause() = 0;
    // Pauses and moves by `seconds` (negative: back).
    virtual bool step(double seconds) = 0;
    // 0 pauses; any other value plays at that speed.
    virtual bool speed(double v) = 0;
    virtual bool zoom(double z) = 0;
    // The centre of the zoomed picture, as fractions of the picture.
    virtual bool midposition(double x, double y) = 0;
    // The replay position in seconds.
    virtual double getposition() = 0;
    // Fits the video into width x height of the video window.
    virtual bool resize(int width, int height, int keepAspect) = 0;
    // Whether the source delivers.
    virtual bool plugged() { return true; }
    virtual bool isRecording() const { return m_recording; }
    virtual bool isPaused() const { return m_paused; }
    virtual bool isPlaying() const { return m_playing; }

    // The engine could start; the host keeps no engine that did not, except after F6.
    bool started() const { return m_started; }
    // The magnification, 1 for the whole picture.
    double zoomFactor() const { return m_zoom; }

protected:
    bool m_started = false;
    double m_zoom = 1.0;
    // The last speed other than 0, taken up again when a pause ends.
    double m_speed = 1.0;
    bool m_recording = false;
    bool m_paused = false;
    bool m_playing = false;
};
