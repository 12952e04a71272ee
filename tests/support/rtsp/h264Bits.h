#pragma once

// H.264 units written field by field, for tests that need a unit no encoder makes or one changed
// from an encoder's: numbers of a given width, exp-Golomb numbers (also beyond what the syntax
// allows), the stop bit and the emulation prevention a unit carries.

#include "tests/support/rtsp/h264TestStream.h"

#include <cstdint>
#include <vector>

namespace vtest {

class H264Bits {
public:
    // The `count` low bits of `value`, highest first.
    H264Bits& u(int count, uint64_t value);
    H264Bits& flag(bool value) { return u(1, value ? 1 : 0); }
    // Exp-Golomb, unsigned and signed; any 33-bit code, so that a test can go past the syntax.
    H264Bits& ue(uint64_t value);
    H264Bits& se(int64_t value);

    // The unit: `header`, then the bits closed by the stop bit, with emulation prevention.
    Bytes nal(uint8_t header) const;

private:
    std::vector<bool> m_bits;
};

} // namespace vtest
