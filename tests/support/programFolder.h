#pragma once

// The folder of the running test program, where the build puts the programs and layouts the
// tests start and read.

#include <climits>
#include <string>

#include <unistd.h>

namespace vtest {

inline std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.find_last_of('/'));
}

} // namespace vtest
