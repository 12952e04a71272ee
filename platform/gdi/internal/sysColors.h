#pragma once

#include "platform/types.h"

namespace platform::gdi {

// The scheme's colour of a part of the standard look (COLORREF); 0 for an unknown index.
COLORREF sysColor(int index);

} // namespace platform::gdi
