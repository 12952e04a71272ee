#pragma once

// What the rink rehearsals share: their patience with a station, lines of the shipped layouts,
// the logs a station's programs write in its directory, and the hosts a station started.

#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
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
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // pid (comm) state ppid pgrp ...
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        long pgrp = 0;
        rest >> state >> parent >> pgrp;
        if (stat.substr(open + 1, close - open - 1) == "Pellam" && pgrp == group && state != 'Z')
            out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

} // namespace vtest
