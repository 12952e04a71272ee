#pragma once

// What the rink rehearsals read: lines of the shipped layouts, and the logs a station's programs
// write in its directory.

#include "tests/support/rinkStation.h"

#include <filesystem>
#include <string>

namespace vtest {

// The line of the layout that holds `part`, whole; empty when there is none.
inline std::string lineWith(const std::string& layout, const std::string& part)
{
    const size_t at = layout.find(part);
    if (at == std::string::npos)
        return {};
    const size_t start = layout.rfind('\n', at) + 1;
    return layout.substr(start, layout.find('\n', at) + 1 - start);
}

// The log whose name begins with `prefix` ("Pellam_", "Halsted_") in the station's directory.
inline std::string logOf(const RinkStation& station, const std::string& prefix)
{
    for (const auto& entry : std::filesystem::directory_iterator(station.directory())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log")
            return station.file(name);
    }
    return {};
}

} // namespace vtest
