#pragma once

#include "framework/core/str.h"

#include <cstdint>

// What the expert link asks of the cutter that owns it: the recording and element control acts on
// the messages that come back, the DV library answers for the picture, and the main window shows
// the connection. Called on the main thread.
class expertLinkOwner {
public:
    virtual ~expertLinkOwner() = default;

    // "XR" came back: a recording starts.
    virtual void recordingStarted() = 0;
    // "XS" came back: the recording stops.
    virtual void recordingStopped() = 0;
    // An "XI" (in) or "XO" point came back and element `element` (1 to 20) has taken `frame`
    // (below 0: unset); the mark counter follows it.
    virtual void pointTaken(int element, bool in, int64_t frame) = 0;
    // "PC" brought a new participant, already stored.
    virtual void participantChanged() = 0;
    // The frame the DV library last showed, for the answer to "QR".
    virtual uint64_t playedFrame() = 0;
    // Every dispatched message, with "?" in front, for the DV library's text commands.
    virtual void libraryCall(const vcore::str& text) = 0;
    // The connection label's new text.
    virtual void showConnection(const vcore::str& text) = 0;
};
