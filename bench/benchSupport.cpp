#include "bench/benchSupport.h"

#include "tests/support/programFolder.h"
#include "tests/support/waitFor.h"
#include "tests/support/tempDir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

int64_t nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

xServer::xServer(int width, int height)
{
    // The server writes its display number on the one end of the pipe it is given.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    ::fcntl(fds[1], F_SETFD, 0);
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
    const int spawned = ::posix_spawnp(&_pid, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    ::close(fds[1]);
    if (spawned != 0) {
        _pid = -1;
        ::close(fds[0]);
        return;
    }
    std::string number;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        char c;
        if (::poll(&p, 1, 20000) <= 0 || ::read(fds[0], &c, 1) != 1)
            break;
        if (c == '\n') {
            _name = ":" + number;
            break;
        }
        number.push_back(c);
    }
    ::close(fds[0]);
}

xServer::~xServer()
{
    if (_pid <= 0)
        return;
    ::kill(_pid, SIGTERM);
    int status = 0;
    ::waitpid(_pid, &status, 0);
}

std::string binFolder()
{
    return vtest::programFolder();
}

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Adds the loopback settings to every element of these names.
void moveOntoLoopback(std::string& text, const char* element)
{
    const std::string open = std::string("<") + element + " ";
    const std::string added = " q7port=\"0\" q7broadcast=\"127.255.255.255\" q7source=\"127.0.0.1\" bindip=\"127.0.0.1\"";
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const size_t end = text.find("/>", at);
        if (end == std::string::npos)
            return;
        text.insert(end, added + " ");
    }
}

} // namespace

std::string loopbackLayout(const std::string& name, const std::map<std::string, std::string>& ports)
{
    std::string text = vtest::readFile(binFolder() + "/" + name);
    for (const auto& [from, to] : ports)
        replaceAll(text, from, to);
    moveOntoLoopback(text, "ZAVCommClient");
    moveOntoLoopback(text, "ZAVCommMapper");
    return text;
}

usage usageOf(pid_t pid)
{
    usage u;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir)
        return u;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string task = tasks + "/" + e->d_name;
        std::ifstream sched(task + "/schedstat");
        long long onCpu = 0;
        if (sched >> onCpu)
            u.cpuNs += onCpu;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                u.switches += std::atoll(line.c_str() + line.find(':') + 1);
        }
    }
    ::closedir(dir);
    return u;
}

int64_t statusKiB(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + key.size());
    return 0;
}

std::vector<presentation> presentations(const std::string& standardError)
{
    std::vector<presentation> out;
    std::istringstream lines(standardError);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("[present] ", 0) != 0)
            continue;
        const size_t content = line.find(" content ");
        const size_t at = line.find(" at ");
        if (content == std::string::npos || at == std::string::npos)
            continue;
        out.push_back(presentation{line[content + 9] == '1', std::atoll(line.c_str() + at + 4)});
    }
    return out;
}

std::optional<firstFrame> firstFrameWithContent(const std::string& standardError)
{
    int empty = 0;
    for (const presentation& p : presentations(standardError)) {
        if (p.content)
            return firstFrame{p.atNs, empty};
        ++empty;
    }
    return std::nullopt;
}

allocFile::allocFile(std::string path) : _path(std::move(path))
{
    // Made here, so that both sides map the same zeroed file.
    const int fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::ftruncate(fd, sizeof(allocCounters)) == 0) {
        void* p = ::mmap(nullptr, sizeof(allocCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED)
            _mapped = static_cast<allocCounters*>(p);
    }
    ::close(fd);
}

allocFile::~allocFile()
{
    if (_mapped)
        ::munmap(_mapped, sizeof(allocCounters));
}

std::vector<std::pair<std::string, std::string>> allocFile::environment(bool countFromStart) const
{
    return {{"LD_PRELOAD", binFolder() + "/libbench_alloc_count.so"},
            {"BENCH_ALLOC_FILE", _path},
            {"BENCH_ALLOC_COUNTING", countFromStart ? "1" : "0"}};
}

allocCounters* allocFile::counters()
{
    return _mapped;
}

double median(std::vector<double> values)
{
    return quantile(std::move(values), 0.5);
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    if (q <= 0.5 && values.size() % 2 == 0 && q == 0.5)
        return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

} // namespace bench

namespace bench {

void presentOn(vtest::RinkStation& station, const xServer& display)
{
    station.setEnvironment("VDEBUG", "present");
    station.setEnvironment("QT_QPA_PLATFORM", "xcb");
    station.setEnvironment("DISPLAY", display.name());
}

bool showedAFrame(const char* benchmark, const char* name, const vtest::RinkStation& station)
{
    if (vtest::waitFor([&] { return firstFrameWithContent(station.file("stderr.txt")).has_value(); },
                       std::chrono::milliseconds(60000)))
        return true;
    std::fprintf(stderr, "%s: %s showed no frame; it wrote:\n%s\n", benchmark, name, station.file("stderr.txt").c_str());
    return false;
}

} // namespace bench
