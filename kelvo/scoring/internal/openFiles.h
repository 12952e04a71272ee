#pragma once

#include "framework/core/str.h"

namespace kelvo::scoring {

// Whether a process of this user holds the file, or a file inside the folder, open: a recording
// being written is never removed under its writer. Links are not followed.
bool heldOpen(const vcore::str& path);

} // namespace kelvo::scoring
