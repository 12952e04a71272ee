#pragma once

// Names of a recording's two files. Callers name the stream file in 8-bit text (each byte one
// character, U+0000 to U+00FF); the index file's name follows from it.

#include <string>

namespace recordingFileName {

// True when the text after the last "." (the whole name without one) is exactly "h264".
bool hasH264Extension(const std::string& name);

// The name up to and including its last "." followed by "idx": clip.h264 -> clip.idx.
std::string indexFileName(const std::string& name);

// The name as the operating system spells it (UTF-8).
std::string osPath(const std::string& name);

} // namespace recordingFileName
