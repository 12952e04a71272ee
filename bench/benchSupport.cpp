/*
 * Sets up what a benchmark measures in and turns raw observations into figures. It starts an Xvfb
 * server and proves it by connecting, points stations at it, then reads their CPU time, context
 * switches and memory from /proc, their frame times from standard error, and their allocations
 * from a shared mapped file. System calls are counted through perf events on a kernel tracepoint;
 * reachTracing must run before a syscallCounter is built where that tracepoint is not yet visible,
 * and it leaves a process-wide note that explains a later failure. The statistics at the end
 * reduce windows of such readings to medians, quartiles and ratios.
 */
#include "bench/benchSupport.h"

#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

int64_t nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 2 s and 5 ns give 2,000,000,005.
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which asks the kernel to choose a free one at bind; getsockname then
    // tells which. The socket is closed before returning, so nothing reserves the port for the
    // caller. 0 means that a step failed.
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

namespace {

// The display number the server writes on `fd` once it listens, or nothing within 20 s.
std::optional<std::string> displayNumber(int fd)
{
    std::string number;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        char c;
        // One byte at a time, so nothing past the newline is consumed. Once the parent has closed
        // its own write end, a server that dies early shows up as end of file here and ends the
        // wait at once.
        if (::poll(&p, 1, 20000) <= 0 || ::read(fd, &c, 1) != 1)
            return std::nullopt;
        if (c == '\n')
            return number.empty() ? std::nullopt : std::optional<std::string>(number);
        number.push_back(c);
    }
}

bool alive(pid_t pid)
{
    int status = 0;
    // With WNOHANG, 0 means that the child is still running. An exited child yields its pid and is
    // reaped by this call; an error yields -1.
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

} // namespace

xServer::xServer(int width, int height)
{
    // The server picks a free number itself; when that one cannot be reached, the next ones are
    // asked for by number.
    if (start({"-displayfd"}, width, height))
        return;
    // A failed start leaves its display name behind if the server got as far as reporting one:
    // ":99" leads to tries of 100 to 115. With no name the tries run from 1 to 16.
    const int failed = _name.size() > 1 ? std::atoi(_name.c_str() + 1) : 0;
    stop();
    for (int n = failed + 1; n <= failed + 16; ++n) {
        if (start({":" + std::to_string(n)}, width, height))
            return;
        stop();
    }
}

xServer::~xServer()
{
    stop();
}

// Expects at least one argument, either "-displayfd" or a ":N". On failure the process may still
// be running and _name may be set, so the caller calls stop() before trying again.
bool xServer::start(const std::vector<std::string>& arguments, int width, int height)
{
    int fds[2];
    // Both ends are close-on-exec so that they do not leak into other programs; the flag is then
    // cleared on the write end, the one Xvfb has to inherit.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    ::fcntl(fds[1], F_SETFD, 0);
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args{"Xvfb"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    if (arguments.front() == "-displayfd")
        args.push_back(fd);
    else
        args.insert(args.end(), {"-displayfd", fd}); // written once it listens, under the number asked for
    args.insert(args.end(), {"-screen", "0", screen, "-nolisten", "tcp"});
    // These pointers go into the strings of args, which must therefore not change or grow until
    // the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&_pid, "Xvfb", nullptr, nullptr, argv.data(), environ);
    ::close(fds[1]);
    if (spawned != 0) {
        _pid = -1;
        ::close(fds[0]);
        return false;
    }
    const std::optional<std::string> number = displayNumber(fds[0]);
    ::close(fds[0]);
    if (!number)
        return false;
    _name = ":" + *number;
    // Ready when a connection reaches a server with this screen while ours runs.
    const int64_t until = nowNs() + 20'000'000'000;
    // Stops early when our server exits, for instance because the display number was taken.
    while (alive(_pid) && nowNs() < until) {
        xcb_connection_t* c = xcb_connect(_name.c_str(), nullptr);
        if (c && !xcb_connection_has_error(c)) {
            const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            // The size asked for serves as the mark of our own server: a different one means that
            // another server answers under this number.
            if (s && s->width_in_pixels == width && s->height_in_pixels == height) {
                // Keeping this client connected also keeps the server from resetting when the last
                // station disconnects.
                _connection = c;
                return true;
            }
            std::fprintf(stderr, "bench: %s is another X server (%dx%d)\n", _name.c_str(), s ? s->width_in_pixels : 0,
                         s ? s->height_in_pixels : 0);
            xcb_disconnect(c);
            return false;
        }
        if (c)
            xcb_disconnect(c);
        ::usleep(50'000);
    }
    std::fprintf(stderr, "bench: could not connect to the X server on %s\n", _name.c_str());
    return false;
}

// Disconnects first, then ends the server and waits for it, so no zombie remains. Both fields are
// reset, which makes a repeated call, such as the destructor's after a failed start, do nothing.
void xServer::stop()
{
    if (_connection)
        xcb_disconnect(static_cast<xcb_connection_t*>(_connection));
    _connection = nullptr;
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    _pid = -1;
}

std::string binFolder()
{
    return vtest::programFolder();
}

// Sums over the threads listed at the moment of the call, so a thread that has ended no longer
// contributes. A process that cannot be found gives zeros.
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
        // The first number of schedstat is the time spent on a processor, in nanoseconds.
        if (sched >> onCpu)
            u.cpuNs += onCpu;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line)) {
            // Finding the key at position 0 is a prefix test. Both names are needed, since
            // "nonvoluntary" does not begin with "voluntary".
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
    // The colon makes the whole name match, not just its beginning. A line "VmRSS:  5120 kB" gives
    // 5120: atoll skips the blanks and stops at the unit.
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
        // The offsets are the lengths of " content " and " at ". A line "[present] content 1 at
        // 700" has no blank pair to spare: the blank after the bracket belongs to " content ", and
        // it gives content true at 700 ns.
        out.push_back(presentation{line[content + 9] == '1', std::atoll(line.c_str() + at + 4)});
    }
    return out;
}

std::optional<firstFrame> firstFrameWithContent(const std::string& standardError)
{
    // Two presentations without content followed by one with it at 700 give {700, 2}; if none has
    // content, the result is empty.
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
    // Growing the truncated file fills it with zeros, so the counters start at 0. The mapping
    // outlives the descriptor closed below.
    if (::ftruncate(fd, sizeof(allocCounters)) == 0) {
        void* p = ::mmap(nullptr, sizeof(allocCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED)
            _mapped = static_cast<allocCounters*>(p);
    }
    ::close(fd);
}

// Pointers handed out by counters() end here; the file itself stays on disk.
allocFile::~allocFile()
{
    if (_mapped)
        ::munmap(_mapped, sizeof(allocCounters));
}

// With "0" the benchmark sets the counting word itself through counters(). It must do so after the
// program has loaded the library, whose start-up code stores its own value over that word.
std::vector<std::pair<std::string, std::string>> allocFile::environment(bool countFromStart) const
{
    return {{"LD_PRELOAD", binFolder() + "/libbench_alloc_count.so"},
            {"BENCH_ALLOC_FILE", _path},
            {"BENCH_ALLOC_COUNTING", countFromStart ? "1" : "0"}};
}

// Null when the constructor could not make or map the file. Otherwise valid from the start,
// reading zeros until the program counts.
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
    // An even number of values has no middle one, so the median averages the two around it: 1, 2,
    // 3, 10 give 2.5.
    if (q <= 0.5 && values.size() % 2 == 0 && q == 0.5)
        return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    // Ranks count from 1. With four values, q = 0.25 gives rank 1 and q = 0.75 rank 3; with five,
    // q = 0.5 gives ceil(2.5) = 3, the middle one. q = 0 gives rank 0, which is taken as the first
    // value.
    const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

spread spreadOf(const std::vector<double>& values)
{
    return spread{median(values), quantile(values, 0.25), quantile(values, 0.75)};
}

std::string show(const spread& s, const char* format)
{
    // The format is repeated three times, so it must take exactly one double: "%.1f" can give "2.0
    // [1.5-3.0]". Text beyond 95 characters is cut off.
    const std::string f = std::string(format) + " [" + format + "-" + format + "]";
    char text[96];
    std::snprintf(text, sizeof text, f.c_str(), s.median, s.low, s.high);
    return text;
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out;
    // Pairs go by index up to the shorter list, and a pair with a zero is left out, which also
    // avoids dividing by zero. {4, 0, 6} over {2, 3, 3} gives {2, 2}, so results no longer line up
    // with windows.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] > 0 && b[i] > 0)
            out.push_back(a[i] / b[i]);
    return out;
}

namespace {

// The kernel's number of the tracepoint every system call passes.
std::optional<uint64_t> syscallTracepoint()
{
    // The same files appear under tracefs's own mount point and, on systems with debugfs, below
    // that one.
    for (const char* root : {"/sys/kernel/tracing", "/sys/kernel/debug/tracing"}) {
        std::ifstream id(std::string(root) + "/events/raw_syscalls/sys_enter/id");
        uint64_t n = 0;
        if (id >> n)
            return n;
    }
    return std::nullopt;
}

// What reachTracing found, for a counter that could not start.
std::string& tracingNote()
{
    // Shared by the whole process: reachTracing writes it and syscallCounter quotes it in why().
    static std::string note = "the tracing file system was not looked for";
    return note;
}

// Reads errno, so call it right after the call that failed.
std::string systemError(const char* call)
{
    return std::string(call) + ": " + std::strerror(errno);
}

} // namespace

std::string reachTracing()
{
    // A reference, so each return below both stores the note and answers with it.
    std::string& note = tracingNote();
    const std::string how = "; mount it (mount -t tracefs nodev /sys/kernel/tracing) or run the benchmark as root";
    if (syscallTracepoint())
        return note = "the tracing file system is mounted";
    if (::unshare(CLONE_NEWNS) != 0)
        return note = "the tracing file system is not mounted, and the benchmark cannot have a mount namespace of its own (" +
                      systemError("unshare") + ")" + how;
    // Nothing mounted from here on may reach the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return note = "the tracing file system is not mounted, and the benchmark's mount namespace cannot be made "
                      "private (" + systemError("mount") + ")" + how;
    // A failed mount is only noted here. Whether the tracepoint can be read decides, so debugfs is
    // tried even after a tracefs mount that succeeded without showing it.
    std::string failed;
    if (::mount("tracefs", "/sys/kernel/tracing", "tracefs", 0, nullptr) != 0)
        failed = systemError("mount tracefs");
    if (!syscallTracepoint() && ::mount("debugfs", "/sys/kernel/debug", "debugfs", 0, nullptr) != 0)
        failed += (failed.empty() ? "" : ", ") + systemError("mount debugfs");
    if (!syscallTracepoint())
        return note = "the tracing file system could not be mounted in the benchmark's own mount namespace (" +
                      (failed.empty() ? std::string("no raw_syscalls:sys_enter tracepoint in it") : failed) + ")" + how;
    return note = "the tracing file system is mounted in a mount namespace of the benchmark's own";
}

syscallCounter::syscallCounter(pid_t pid)
{
    const std::optional<uint64_t> tracepoint = syscallTracepoint();
    if (!tracepoint) {
        _why = "no tracepoint raw_syscalls:sys_enter: " + tracingNote();
        return;
    }
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) {
        _why = "no process " + std::to_string(pid);
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        // All other fields stay zero: no sampling, and the counter runs from the moment it is
        // opened.
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.config = *tracepoint;
        attr.inherit = 1; // threads this one starts count here once they end
        // One counter per existing thread, on whichever processor it runs (-1) and in no group
        // (-1).
        const long fd = ::syscall(SYS_perf_event_open, &attr, std::atoi(e->d_name), -1, -1, PERF_FLAG_FD_CLOEXEC);
        // A thread may end between the listing and this call. The others are still counted, so
        // why() can hold a text while ok() is true.
        if (fd < 0) {
            _why = std::string("perf_event_open: ") + std::strerror(errno);
            continue;
        }
        _fds.push_back(static_cast<int>(fd));
    }
    ::closedir(dir);
}

syscallCounter::~syscallCounter()
{
    for (int fd : _fds)
        ::close(fd);
}

int64_t syscallCounter::count() const
{
    int64_t sum = 0;
    for (int fd : _fds) {
        uint64_t n = 0;
        // With no read format set, the kernel delivers a single 64-bit count; a counter that
        // cannot be read adds nothing.
        if (::read(fd, &n, sizeof n) == sizeof n)
            sum += static_cast<int64_t>(n);
    }
    return sum;
}

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    // An empty variable counts as unset, while text that is no number gives 0, not the fallback.
    return v && *v ? std::atoi(v) : fallback;
}

} // namespace bench

namespace bench {

void presentOn(vtest::RinkStation& station, const xServer& display)
{
    // Call before the station starts, since a process receives its environment at launch. This
    // setting produces the lines that presentations() parses.
    station.setEnvironment("VDEBUG", "present");
    station.setEnvironment("QT_QPA_PLATFORM", "xcb");
    station.setEnvironment("DISPLAY", display.name());
}

bool showedAFrame(const char* benchmark, const char* name, const vtest::RinkStation& station)
{
    // Each check parses the standard error gathered so far from its beginning, so a frame shown
    // before the wait began counts too.
    if (vtest::waitFor([&] { return firstFrameWithContent(station.file("stderr.txt")).has_value(); },
                       std::chrono::milliseconds(60000)))
        return true;
    std::fprintf(stderr, "%s: %s showed no frame; it wrote:\n%s\n", benchmark, name, station.file("stderr.txt").c_str());
    return false;
}

} // namespace bench
