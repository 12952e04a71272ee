#pragma once

// Qt's keys as the virtual keys of the window system.

#include "platform/types.h"

class QKeyEvent;

namespace platform::backend {

struct KeyPress {
    UINT vk = 0; // 0: the window system has no virtual key for it
    // The character comes from the event's text, as the desktop's layout made it. Keys that act
    // (Return, Escape, arrows, function keys, the number pad...) keep the window system's own.
    bool layoutText = false;
};

// Keys that act, and letters, by what the key means (Qt's key); the other keys that type by
// their position on the keyboard, as a US keyboard names them, whatever they type.
KeyPress keyPressOf(const QKeyEvent& event);

} // namespace platform::backend
