#pragma once

#include "framework/core/str.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// The reading side of the host link: bytes as the connection gives them, whole lines out. Only
// LF ends a line; every other byte becomes the character of its value and stays, a CR
// included. A line that grows beyond maxLine characters is dropped up to its LF, so its tail
// never reads as a command of its own.
//
// Used by one thread at a time (the link's service thread).
class hostLinkReader {
public:
    static constexpr uint32_t maxLine = 1024;

    // Calls `line` with each line the bytes complete, in order, without its LF.
    void add(const uint8_t* bytes, size_t n, const std::function<void(const vcore::str&)>& line);
    // Forgets the unfinished line: a new connection starts afresh.
    void clear();

private:
    vcore::str m_pending;
    bool m_dropping = false;
};
