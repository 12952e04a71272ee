#pragma once

#include "framework/core/str.h"

#include <optional>

namespace kelvo::app {

// A file in the directory of `path` (the working directory for a bare name) whose name equals
// the last part of `path` without regard to the case of ASCII letters: the directory part as
// given, followed by the name as the directory holds it. With several, the first in code-point
// order. Nullopt when there is none or the directory cannot be read.
std::optional<vcore::str> fileInAnyCase(const vcore::str& path);

} // namespace kelvo::app
