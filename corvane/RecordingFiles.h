#pragma once

// The files of one recording, side by side under its name (the recording's path without
// extension): the stream "<name>.h264" with its index "<name>.idx", VLC's copy "<name>.mp4" and
// the clip file "<name>.csv". A new recording under a name that holds one sets the old files
// aside together; nothing of a recording is ever deleted.

#include "corvane/FrameCount.h"

#include <QString>

#include <optional>

struct RecordingFiles {
    // The stream, its index or VLC's copy exists.
    static bool exist(const QString& name);
    // The stream and its index both exist: the recording can be replayed.
    static bool replayable(const QString& name);
    // The pictures the index lists: its entries of 28 bytes after the header of 20; an entry cut
    // short by a kill does not count.
    static FrameCount indexedFrames(const QString& name);
    // Renames each file of the four that exists to "<name> (N).<extension>", with one N for all:
    // the smallest from 1 for which none of the four new names exists. The new name; nothing
    // when a rename failed (those done before it stay done, nothing is lost).
    static std::optional<QString> setAside(const QString& name);
};
