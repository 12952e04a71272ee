#pragma once

// The sizes a DV frame has: 25 Mb/s at 30 and 25 frames per second, and 50 Mb/s (DV50).

#include <cstdint>

namespace vvideo::internal {

inline bool isDVFrameSize(uint32_t n)
{
    return n == 120000 || n == 144000 || n == 240000 || n == 288000;
}

} // namespace vvideo::internal
