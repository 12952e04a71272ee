#pragma once

// Points the user's configuration directory ($XDG_CONFIG_HOME), where the registry keeps its
// file, at a fresh temporary directory for the life of the guard, so no test reads or writes the
// real user's settings. Child processes started meanwhile inherit it.

#include "tests/support/tempDir.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace vtest {

class ConfigHome {
public:
    ConfigHome() : dir_("vtest-config")
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            previous_ = old;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    ~ConfigHome()
    {
        if (previous_)
            ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    const std::string& path() const { return dir_.path(); }
    // The registry's file.
    std::string registryFile() const { return dir_.path() + "/zav/registry"; }

private:
    TempDir dir_;
    std::optional<std::string> previous_;
};

} // namespace vtest
