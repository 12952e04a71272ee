#pragma once

// Bounds on the files the programs read whole: their settings, the layouts, the clip lists. A
// file beyond its bounds is not read and not replaced: its reader names it in one line on standard
// error and goes on as if there were no such file. Their writers write nothing beyond the bounds
// either (guardFileWrite), so what a program saves it can always read back.

#include "platform/export.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct FileBounds {
    // The most bytes the file may hold.
    uint64_t bytes;
    // The most characters a line may hold, its line feed not counted: bytes, or 16-bit units in a
    // file that begins with the byte-order mark FF FE.
    uint32_t lineLength;
    // The most lines; a last line without a line feed counts.
    uint32_t lines;
};

// Every settings file of the stations holds a few dozen short lines, the competition backup a few
// hundred.
constexpr FileBounds kSettingsFileBounds{1024 * 1024, 4096, 4096};

enum class FileFit {
    Within,
    // It cannot be opened or read (it may be missing), or it is no regular file (a named pipe, a
    // device), which is refused before anything waits on it.
    Unreadable,
    Larger,
    LongerLine,
    MoreLines,
};

// Reads the file at `path` (a path as the file calls take it) whole into `bytes` when it is within
// `bounds`; otherwise `bytes` stays empty and no more than the bounds allow was read. For an
// unreadable file, `error` (when given) gets the system's error number.
PLATFORM_API FileFit readBoundedFile(LPCWSTR path, const FileBounds& bounds, std::string& bytes,
                                     int* error = nullptr);
// Whether the file is within `bounds`, reading no more than they allow and keeping nothing.
PLATFORM_API FileFit checkFileBounds(LPCWSTR path, const FileBounds& bounds);
// True for a file that is there but beyond its bounds, one that must not be replaced either.
inline bool beyondBounds(FileFit fit)
{
    return fit != FileFit::Within && fit != FileFit::Unreadable;
}
// Names a file beyond its bounds in one line on standard error:
// "<path>" is not read: it is larger than 1048576 bytes
PLATFORM_API void reportFileBeyondBounds(LPCWSTR path, const FileBounds& bounds, FileFit fit);

// Measures bytes as the readers measure a file that holds them: Within, Larger, LongerLine or
// MoreLines.
PLATFORM_API FileFit checkBytesBounds(const void* bytes, size_t size, const FileBounds& bounds);
// The one guard that every writer of such a file calls before it writes `bytes` in place of the
// file at `path`. Within: they may be written. Anything else: nothing is written and the file
// there stays as it is, because either that file is beyond the bounds (its reader did not read it
// and named it then) or the bytes are, and their reader would refuse them. Bytes beyond the bounds
// are named in one line on standard error, which `said` (when given) receives too, for a program
// that keeps it in a log of its own:
// "<path>" is not written: it would have a line longer than 4096 characters
PLATFORM_API FileFit guardFileWrite(LPCWSTR path, const FileBounds& bounds, const void* bytes, size_t size,
                                    std::string* said = nullptr);

} // namespace platform
