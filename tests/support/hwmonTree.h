#pragma once

// A tree of hardware monitors of the test's own in place of the kernel's (/sys/class/hwmon),
// for the life of the guard: the platform's drives read their temperatures from it.

#include "tests/support/tempDir.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace vtest {

class HwmonTree {
public:
    HwmonTree() : dir_("vtest-hwmon")
    {
        if (const char* old = std::getenv("VPLATFORM_HWMON"))
            previous_ = old;
        ::setenv("VPLATFORM_HWMON", dir_.path().c_str(), 1);
    }
    ~HwmonTree()
    {
        if (previous_)
            ::setenv("VPLATFORM_HWMON", previous_->c_str(), 1);
        else
            ::unsetenv("VPLATFORM_HWMON");
    }
    HwmonTree(const HwmonTree&) = delete;
    HwmonTree& operator=(const HwmonTree&) = delete;

    // A monitor folder ("hwmon3") of a kind ("drivetemp", "nvme", "coretemp") reading
    // `milliDegrees` (any text, to make it unreadable).
    void add(const std::string& folder, const std::string& kind, const std::string& milliDegrees)
    {
        ::mkdir(dir_.file(folder).c_str(), 0755);
        writeFile(dir_.file(folder + "/name"), kind + "\n");
        writeFile(dir_.file(folder + "/temp1_input"), milliDegrees + "\n");
    }

private:
    TempDir dir_;
    std::optional<std::string> previous_;
};

} // namespace vtest
