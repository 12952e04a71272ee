#pragma once

namespace kelvo::app {

// A file or a directory of that name exists (relative names: in the working directory).
bool fileExists(const char16_t* fileName);

} // namespace kelvo::app
