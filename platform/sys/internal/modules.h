#pragma once

// Module look-ups shared by the module, resource and version calls.

#include <cstdint>
#include <string>

namespace platform::internal {

// The base address of the module holding `address`; 0 for none.
uintptr_t moduleBase(const void* address);
uintptr_t programBase();
std::string programFolder();
// The real path of the module mapped at `base`; empty for none.
std::string modulePath(uintptr_t base);
// The file a library name stands for (see modules.h).
std::string libraryPath(const std::string& name);

} // namespace platform::internal
