#pragma once

#include "platform/types.h"

#include <cstdint>

namespace kelvo::app {

// A window handle as the layouts write it into attributes ("%d") and the console prints it
// ("%08x"): its 32-bit value.
inline int32_t handleValue(HWND window)
{
    return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
}

inline uint32_t handleBits(HWND window)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// The handle an attribute names; 0 gives null.
inline HWND windowOfValue(int32_t value)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
}

} // namespace kelvo::app
