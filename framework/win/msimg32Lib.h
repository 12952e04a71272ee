#pragma once

#include "framework/core/export.h"
#include "framework/core/lib.h"

namespace vwin {

// The system's blending library, loaded with the module that holds the framework and freed
// with it; the painter finds AlphaBlend and TransparentBlt there.
V_EXPORT extern vcore::lib msimg32Lib;

} // namespace vwin
