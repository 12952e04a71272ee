#pragma once

// The system libraries the stand-in answers itself, by the names the programs load them under.
// Each area that provides one defines its table; platform/sys/modules.cpp lists them.

#include <cstddef>

namespace platform::internal {

struct BuiltinFunction {
    const char* name;
    void* address;
};

struct BuiltinModule {
    const char* name; // the library's file name, lower case, e.g. "msimg32.dll"
    const BuiltinFunction* functions;
    size_t count;
};

const BuiltinModule& msimg32Module(); // platform/gdi/msimg32.cpp

} // namespace platform::internal
