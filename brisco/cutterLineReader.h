#pragma once

#include "framework/core/str.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The cutter link as the cutter reads it, one reader per connection: STX (0x02) starts the line
// afresh, ETX (0x03) or LF ends it (an empty line too), every other byte is one character of the
// line, CR included. A line that grows beyond 4096 bytes before any of them is dropped up to
// the next one, so a peer without line ends cannot make the cutter hold more.
class cutterLineReader {
public:
    static constexpr size_t kMaxLine = 4096;

    // The lines that these bytes finished, in order.
    std::vector<vcore::str> add(const uint8_t* bytes, size_t n);
    // Lines dropped for their length since the last call.
    uint32_t takeDropped();

private:
    vcore::str _line;
    bool _dropping = false;
    uint32_t _dropped = 0;
};
