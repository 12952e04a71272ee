#pragma once

// What the rink rehearsals share: their patience with a station, lines of the shipped layouts,
// the logs a station's programs write in its directory, and the hosts a station started.

#include "tests/support/processGroup.h"
#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vtest {

// A station under the sanitizers that starts a replay host over a camera takes seconds to answer.
constexpr std::chrono::milliseconds kStationDeadline{120000};

inline bool waitLong(const std::function<bool()>& condition)
{
    return waitFor(condition, kStationDeadline);
}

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

// The live Pellam processes of a station's process group: a station's hosts stay in its group
// when the station itself is gone.
inline std::vector<pid_t> pellamsOf(pid_t group)
{
    std::vector<pid_t> out;
    for (const std::string& member : runningMembers(group)) {
        // "<pid> <name>"
        const size_t blank = member.find(' ');
        if (member.compare(blank + 1, std::string::npos, "Pellam") == 0)
            out.push_back(static_cast<pid_t>(std::stol(member.substr(0, blank))));
    }
    return out;
}

} // namespace vtest
