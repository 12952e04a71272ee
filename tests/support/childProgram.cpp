/*
 * Builds the child's path from the running executable's own: /a/tests becomes /a/vtestchild.
 */
#include "tests/support/childProgram.h"

#include <climits>

#include <unistd.h>

namespace vtest {

std::string childProgram()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "vtestchild";
    // readlink writes no terminating zero, hence the length.
    std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.find_last_of('/') + 1) + "vtestchild";
}

} // namespace vtest
