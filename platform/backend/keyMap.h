#pragma once

// Qt's keys as the virtual keys of the window system (a US keyboard).

#include "platform/types.h"

class QKeyEvent;

namespace platform::backend {

// 0 for a key the window system has no virtual key for.
UINT virtualKeyOf(const QKeyEvent& event);

} // namespace platform::backend
