#pragma once

#include "kelvo/app/uiFonts.h"

namespace kelvo::app {

// The metrics the font table measures with: the installed ones, else the platform's.
uiTextMetrics& textMetrics();

} // namespace kelvo::app
