#pragma once

#include "platform/types.h"

namespace kelvo::app {

// Arial 15 of the inspector's two windows; made on first use and kept until the process ends,
// as the windows may be.
HFONT inspectorFont();

} // namespace kelvo::app
