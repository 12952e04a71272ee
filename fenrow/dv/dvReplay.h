#pragma once

// The DV library's C interface: the dvReplay_ functions and the play-state record they share
// with their callers. Every program that drives the library builds from this one header.

#include "platform/types.h"

#include <cstdint>

// The play state the playback pump reports on every pass. The caller owns the record and hands
// its address to dvReplay_setInfoDrain; the pump overwrites it in place before it posts the
// drain message, so a reader copies it under a lock of its own.
struct play_info {
    uint64_t playedFrame; // the frame the pump chose for this pass
    uint64_t inFrame;     // first frame of the range being replayed
    uint64_t outFrame;    // last frame of that range
    uint64_t lastFrame;   // frames put into the record ring since it was last reset
    bool loop;            // a range replay is active
    bool recording;       // the front end's recording mark

    play_info(uint64_t played = 0, uint64_t in = 0, uint64_t out = 0, uint64_t last = 0, bool looping = false,
              bool isRecording = false)
        : playedFrame(played), inFrame(in), outFrame(out), lastFrame(last), loop(looping), recording(isRecording)
    {
    }
    play_info& operator=(const play_info& other) = default;
    play_info(const play_info& other) = default;
};
