#include "tests/support/processGroup.h"

#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <cstdlib>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vtest {

namespace {

// A process's stat line; empty when the process ended meanwhile (its files then answer ESRCH).
std::string statOf(const char* pid)
{
    const int fd = ::open(("/proc/" + std::string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char line[4096];
    const ssize_t n = ::read(fd, line, sizeof line);
    ::close(fd);
    return n > 0 ? std::string(line, static_cast<size_t>(n)) : std::string();
}

} // namespace

std::vector<std::string> runningMembers(pid_t group)
{
    std::vector<std::string> members;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return members;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        // "<pid> (<name>) <state> <ppid> <pgrp> ..."; the name may hold blanks and parentheses.
        const std::string stat = statOf(entry->d_name);
        const size_t open = stat.find('(');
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
            return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == child;
        },
        deadline);
}

} // namespace vtest
