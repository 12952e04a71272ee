#pragma once

// The received text of one connection that no line end has closed yet. Bytes come in as the
// socket gives them, so a line may arrive in pieces; it leaves the buffer only whole.

#include "framework/core/str.h"

#include <cstdint>

namespace kelvo::app {

class lineBuffer {
public:
    enum class rule {
        // The judging protocol: ETX and LF end a line, every other byte below 0x20 (STX, CR)
        // is dropped, so all three framings read alike.
        protocol,
        // The monitor port: only LF ends a line; every other byte is kept, CR included.
        monitor,
    };

    // `cap`: the most characters an unfinished line may have. A longer one is dropped, up to
    // its line end, and counted.
    explicit lineBuffer(rule r, uint32_t cap = 4096);

    // Each byte becomes the character of its value.
    void add(const uint8_t* bytes, uint32_t n);
    // The first whole line, without its end; false when there is none.
    bool takeLine(vcore::str& line);
    // Whatever is left, whole lines and the unfinished one, as it would be written out.
    const vcore::str& text() const { return _text; }
    // The unfinished line, taken out (for text that will get no line end any more).
    bool takeRest(vcore::str& rest);
    // Lines dropped for their length since the last call.
    uint32_t takeDropped();
    uint32_t cap() const { return _cap; }
    void clear();

private:
    rule _rule;
    uint32_t _cap;
    vcore::str _text;
    uint32_t _tail = 0;      // characters after the last line end in _text
    bool _dropping = false;  // inside a line that was too long
    uint32_t _dropped = 0;
};

} // namespace kelvo::app
