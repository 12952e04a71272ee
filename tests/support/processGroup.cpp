/*
 * Looks at processes without disturbing them: group members are found by scanning /proc and
 * parsing each stat line, and a child's end is polled with a wait that does not reap it.
 */
#include "tests/support/processGroup.h"

#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <cstdlib>
#include <sstream>

#include <dirent.h>
#include <sys/wait.h>

namespace vtest {

std::vector<std::string> runningMembers(pid_t group)
{
    std::vector<std::string> members;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return members;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not wholly a number, such as "self" or "net".
        if (pid <= 0 || *end != '\0')
            continue;
        // "<pid> (<name>) <state> <ppid> <pgrp> ..."; the name may hold blanks and parentheses.
        const std::string stat = readFile("/proc/" + std::string(entry->d_name) + "/stat");
        const size_t open = stat.find('(');
        // The last parenthesis ends the name: "7 (a) b) S 1 7" yields the name "a) b", and the
        // fields after it parse as state S, parent 1, group 7.
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0, processGroup = 0;
        if (!(rest >> state >> parent >> processGroup))
            continue;
        if (processGroup != group || state == 'Z' || state == 'X')
            continue;
        members.push_back(std::to_string(pid) + " " + stat.substr(open + 1, close - open - 1));
    }
    ::closedir(proc);
    return members;
}

bool waitEnded(pid_t child, std::chrono::milliseconds deadline)
{
    return waitFor(
        [&] {
            siginfo_t info{};
            // While the child runs, WNOHANG makes waitid return 0 with si_pid left at 0, hence the
            // second test. WNOWAIT keeps the ended child waitable for the caller.
            return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == child;
        },
        deadline);
}

} // namespace vtest
