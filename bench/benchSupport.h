#pragma once

// What the benchmarks share: the stations' layouts moved onto loopback, what the kernel knows of
// a running process (CPU time, wake-ups, memory), the allocation counters, the presentations a
// station reports, and small statistics. The benchmarks run from the build's bin folder; their
// stations are processes of that folder (tests/support/rinkStation.h) in a directory of the run.

#include "bench/allocCounters.h"
#include "tests/support/loopbackLayout.h"
#include "tests/support/rinkStation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace bench {

// Nanoseconds of the monotonic clock, the one the stations stamp their presentations with.
int64_t nowNs();

// A TCP port of 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// A stock layout of the bin folder with its network on loopback, shared with the tests.
using vtest::loopbackLayout;

// The process and all its threads, as the kernel counts them.
struct usage {
    int64_t cpuNs = 0;    // time on a processor
    int64_t switches = 0; // context switches, voluntary or not: the wake-ups
};
usage usageOf(pid_t pid);
// A "Vm…" line of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); 0 when missing.
int64_t statusKiB(pid_t pid, const char* field);

// One presentation a station reported on standard error with VDEBUG=present.
struct presentation {
    bool content;
    int64_t atNs;
};
std::vector<presentation> presentations(const std::string& standardError);
// The first presentation with content: its time and how many came before it without.
struct firstFrame {
    int64_t atNs;
    int emptyBefore;
};
std::optional<firstFrame> firstFrameWithContent(const std::string& standardError);

// The allocation counters of a program run with allocCount (bin/libbench_alloc_count.so).
class allocFile {
public:
    explicit allocFile(std::string path);
    ~allocFile();
    allocFile(const allocFile&) = delete;
    allocFile& operator=(const allocFile&) = delete;

    const std::string& path() const { return _path; }
    // The environment entries that load the counter into a program and name this file.
    std::vector<std::pair<std::string, std::string>> environment(bool countFromStart) const;
    // Null until the program has mapped the file.
    allocCounters* counters();

private:
    std::string _path;
    allocCounters* _mapped = nullptr;
};

// An X server of the benchmark's own (Xvfb), so the stations and the minimal program present
// their frames through Qt's xcb platform as on a station's desktop. It is ready once the
// benchmark has connected to it and found its own screen there: a display number alone proves
// nothing when a stale socket or another server answers under that number, so a server that
// cannot be reached that way is stopped and another started on the next free number.
class xServer {
public:
    xServer(int width, int height);
    ~xServer();
    xServer(const xServer&) = delete;
    xServer& operator=(const xServer&) = delete;

    bool ready() const { return _connection != nullptr; }
    // ":N".
    const std::string& name() const { return _name; }

private:
    bool start(const std::vector<std::string>& arguments, int width, int height);
    void stop();

    pid_t _pid = -1;
    std::string _name;
    void* _connection = nullptr; // the benchmark's own connection, held while the server runs
};

// Makes the station present its frames on `display` through Qt's xcb platform and report each
// presentation on standard error.
void presentOn(vtest::RinkStation& station, const xServer& display);

// Waits up to a minute for the station's first frame with content; false (with what the station
// wrote, on standard error, under the benchmark's and the station's names) when none came.
bool showedAFrame(const char* benchmark, const char* name, const vtest::RinkStation& station);

// The program of the bin folder beside the running benchmark.
std::string binFolder();

double median(std::vector<double> values);
// The q-quantile (0..1) by the nearest rank.
double quantile(std::vector<double> values, double q);

// The median of figures taken over alternating windows, with their interquartile range (the
// quartiles by the nearest rank): how far one window's figure may be trusted on a busy machine.
struct spread {
    double median = 0;
    double low = 0;
    double high = 0;
};
spread spreadOf(const std::vector<double>& values);
// "median [low-high]", each number in `format`.
std::string show(const spread& s, const char* format = "%.1f");
// a[i] / b[i] for the windows where both were measured.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b);

// Makes the kernel's system-call tracepoint known to this process where the tracing file system
// is not mounted: mounts it in a mount namespace of the benchmark's own, which the programs it
// starts share; the machine's mounts stay as they are. Needs the right to administer the system
// (root). Call it first in main: a process that runs threads cannot take a namespace of its own.
// Answers what it found or did, or why the calls cannot be counted and how they could be.
std::string reachTracing();

// The system calls of a running process and all its threads, counted by the kernel at its
// system-call tracepoint in counting mode: nothing is traced or stopped, so the process runs as
// it does uncounted (strace would slow it until its lines batch). Threads started while counting
// are counted once they end.
class syscallCounter {
public:
    // Starts counting; ok() tells whether the kernel let it.
    explicit syscallCounter(pid_t pid);
    ~syscallCounter();
    syscallCounter(const syscallCounter&) = delete;
    syscallCounter& operator=(const syscallCounter&) = delete;

    bool ok() const { return !_fds.empty(); }
    // Why counting could not start.
    const std::string& why() const { return _why; }
    // The calls counted so far.
    int64_t count() const;

private:
    std::vector<int> _fds;
    std::string _why;
};

// A number of the environment, or `fallback`.
int envInt(const char* name, int fallback);

} // namespace bench
