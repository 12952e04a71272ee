// Strelka: how fast it decodes a recording with the conversion to BGRA, against ffmpeg -threads 1
// doing the same (the same FFmpeg libraries, one thread, bicubic to BGRA), and what a seek in a
// 1080p recording costs: its time and the memory it holds, for the key picture, a middle and the
// last picture of a group. Strelka is used through its facade, as the plug-ins and the cutter use
// it, from the library in the bench's folder.
//
// The recording (1920 x 1080, 25 pictures a second, an I-picture every 50, 101 pictures) is made
// by bench_strelka_clip. Decoding: the player opens the recording once; each pass seeks each
// group and steps through it picture by picture, so every picture is decoded once and handed
// over as BGRA. The first pass, on fresh memory, is shown on its own; the figure is the time per
// picture of the passes after it, in rounds alternating with ffmpeg, whose time is its own report
// of the decoding (-benchmark: without starting the program and probing the file). Seeks: each in
// a process of its own that opens the recording and seeks once, as a replay's first seek does,
// its allocations counted by allocCount; the three kinds take turns within each round. The figures
// are the time of the seek call (the picture decoded and handed over) and the most bytes the seek
// held at once above what was held before it, also counted in decoded pictures.
//
//   bench_strelka            (BENCH_ROUNDS rounds, 5 by default)

#include "bench/allocCounters.h"
#include "bench/benchSupport.h"
#include "strelka/CZuzozizOubeLib.h"
#include "tests/support/tempDir.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 101;
constexpr int kGroup = 50;
constexpr double kMiB = 1024.0 * 1024.0;

int64_t cpuNsOfSelf()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (static_cast<int64_t>(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1'000'000'000 +
           (static_cast<int64_t>(u.ru_utime.tv_usec) + u.ru_stime.tv_usec) * 1000;
}

struct timed {
    double wallMs = 0;
    double cpuMs = 0;
    int pictures = 0;
    int exitCode = 0;
};

// Runs a program of the arguments given; its standard output goes to `out` when not null.
timed run(const std::vector<std::string>& args, std::string* out = nullptr,
          const std::vector<std::string>& environment = {}, bool errorsToo = false)
{
    timed t;
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out && ::pipe(pipeEnds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        if (errorsToo)
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    }
    const int64_t start = bench::nowNs();
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    if (spawned != 0) {
        t.exitCode = 127;
        if (pipeEnds[0] >= 0)
            ::close(pipeEnds[0]);
        return t;
    }
    if (pipeEnds[0] >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            out->append(buffer, static_cast<size_t>(n));
        ::close(pipeEnds[0]);
    }
    int status = 0;
    rusage u{};
    ::wait4(pid, &status, 0, &u);
    t.wallMs = static_cast<double>(bench::nowNs() - start) / 1e6;
    t.cpuMs = (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
    t.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return t;
}

std::atomic<int> delivered{0};

void countPicture(void*, unsigned char*, int, int, int, RtspLib::_eSCANNING_TYPE, RtspLib::_eAVPictureType, uint64_t)
{
    ++delivered;
}

// Every picture of the recording decoded once and handed over: each group sought, then stepped
// through.
timed strelkaPass(RtspLib::CZuzozizOubeLib& lib)
{
    timed t;
    delivered = 0;
    const int64_t start = bench::nowNs();
    const int64_t cpu = cpuNsOfSelf();
    for (int first = 1; first <= kFrames; first += kGroup) {
        if (lib.playFileSeek(static_cast<uint64_t>(first)) != RtspLib::RET_OK)
            break;
        for (int n = 1; n < kGroup; ++n)
            if (lib.playFileNextPicture() != RtspLib::RET_OK)
                break;
    }
    t.wallMs = static_cast<double>(bench::nowNs() - start) / 1e6;
    t.cpuMs = static_cast<double>(cpuNsOfSelf() - cpu) / 1e6;
    t.pictures = delivered;
    return t;
}

// ffmpeg's own account of its decoding ("bench: utime=… stime=… rtime=…").
timed ffmpegPass(const std::string& clip)
{
    std::string report;
    timed t = run({"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "info", "-benchmark", "-threads", "1",
                   "-filter_threads", "1", "-f", "h264", "-i", clip, "-sws_flags", "bicubic", "-pix_fmt", "bgra",
                   "-threads", "1", "-f", "null", "-"},
                  &report, {}, true);
    const size_t at = report.find("bench: utime=");
    double user = 0, system = 0, real = 0;
    if (t.exitCode != 0 || at == std::string::npos ||
        std::sscanf(report.c_str() + at, "bench: utime=%lfs stime=%lfs rtime=%lfs", &user, &system, &real) != 3) {
        t.exitCode = t.exitCode ? t.exitCode : 1;
        return t;
    }
    t.wallMs = real * 1e3;
    t.cpuMs = (user + system) * 1e3;
    t.pictures = kFrames;
    return t;
}

// The seek in a process of its own, counted from its start: prints the most bytes held at once
// during the seek above what was held before it, the seek's result and its time in nanoseconds.
// The counter file comes as an argument: the counter takes its name out of the environment as it
// loads, so that the programs a benchmark starts count nothing.
int seekChild(const std::string& clip, uint64_t frame, const char* path)
{
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    void* mapped = fd >= 0 ? ::mmap(nullptr, sizeof(allocCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                           : MAP_FAILED;
    if (fd >= 0)
        ::close(fd);
    if (mapped == MAP_FAILED)
        return 1;
    auto* counters = static_cast<allocCounters*>(mapped);
    RtspLib::CZuzozizOubeLib lib;
    if (lib.playFileOpen(clip.c_str(), &countPicture, nullptr, nullptr, nullptr, false) != RtspLib::RET_OK)
        return 1;
    const int64_t before = counters->live.load();
    counters->peak.store(before);
    const int64_t start = bench::nowNs();
    const RtspLib::_eRetCodes result = lib.playFileSeek(frame);
    const int64_t took = bench::nowNs() - start;
    const int64_t peak = counters->peak.load();
    std::printf("%lld %d %lld\n", static_cast<long long>(peak - before), static_cast<int>(result),
                static_cast<long long>(took));
    lib.playFileStop();
    return 0;
}

// One kind of seek and what each of its runs cost.
struct seekKind {
    const char* name;
    int target;
    std::vector<double> ms;
    std::vector<double> mib;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "seek") == 0)
        return seekChild(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4]);

    const int rounds = bench::envInt("BENCH_ROUNDS", 5);
    vtest::TempDir dir("bench-strelka");
    if (::chdir(dir.path().c_str()) != 0)
        return 1;
    const std::string bin = bench::binFolder();
    const std::string clip = dir.path() + "/clip.h264";
    std::string made;
    const timed making = run({bin + "/bench_strelka_clip", clip, std::to_string(kWidth), std::to_string(kHeight),
                              std::to_string(kFrames), std::to_string(kGroup)},
                             &made);
    const double frameBytes = std::atof(made.c_str());
    if (making.exitCode != 0 || frameBytes <= 0) {
        std::fprintf(stderr, "strelka: the recording could not be made\n");
        return 1;
    }
    const double groupBytes = frameBytes * kGroup;

    // Decoding, alternating with ffmpeg.
    std::string version;
    const bool haveFfmpeg = run({"ffmpeg", "-version"}, &version).exitCode == 0;
    RtspLib::CZuzozizOubeLib lib;
    if (lib.playFileOpen(clip.c_str(), &countPicture, nullptr, nullptr, nullptr, false) != RtspLib::RET_OK) {
        std::fprintf(stderr, "strelka: the recording did not open\n");
        return 1;
    }
    const timed first = strelkaPass(lib);
    if (first.pictures == 0) {
        std::fprintf(stderr, "strelka: the recording did not play\n");
        return 1;
    }
    std::vector<double> strelkaMs, strelkaCpu, ffmpegMs, ffmpegCpu;
    int strelkaPictures = first.pictures;
    for (int r = 0; r < rounds; ++r) {
        const timed s = strelkaPass(lib);
        strelkaPictures = s.pictures;
        strelkaMs.push_back(s.wallMs / s.pictures);
        strelkaCpu.push_back(s.cpuMs / s.pictures);
        if (!haveFfmpeg)
            continue;
        const timed f = ffmpegPass(clip);
        if (f.exitCode != 0) {
            std::fprintf(stderr, "strelka: ffmpeg failed (%d)\n", f.exitCode);
            return 1;
        }
        ffmpegMs.push_back(f.wallMs / f.pictures);
        ffmpegCpu.push_back(f.cpuMs / f.pictures);
    }
    lib.playFileStop();
    std::printf("decoding %dx%d with the conversion to BGRA, %d alternating rounds, per picture, median "
                "[interquartile range]:\n",
                kWidth, kHeight, rounds);
    std::printf("  Strelka, first pass (fresh memory)  wall %.2f ms   CPU %.2f ms\n", first.wallMs / first.pictures,
                first.cpuMs / first.pictures);
    std::printf("  Strelka (%d pictures a pass)        wall %s ms   CPU %s ms\n", strelkaPictures,
                bench::show(bench::spreadOf(strelkaMs), "%.2f").c_str(),
                bench::show(bench::spreadOf(strelkaCpu), "%.2f").c_str());
    bool decodeAim = true;
    if (haveFfmpeg) {
        std::printf("  ffmpeg -threads 1 (%d pictures)     wall %s ms   CPU %s ms\n", kFrames,
                    bench::show(bench::spreadOf(ffmpegMs), "%.2f").c_str(),
                    bench::show(bench::spreadOf(ffmpegCpu), "%.2f").c_str());
        const std::vector<double> speed = bench::ratios(ffmpegMs, strelkaMs);
        const std::vector<double> cpuSpeed = bench::ratios(ffmpegCpu, strelkaCpu);
        std::printf("  Strelka's speed as a multiple of ffmpeg's: wall %s   CPU %s\n",
                    bench::show(bench::spreadOf(speed), "%.2f").c_str(),
                    bench::show(bench::spreadOf(cpuSpeed), "%.2f").c_str());
        decodeAim = bench::median(speed) >= 1.0;
    } else {
        // A figure without its baseline is no figure: the benchmark fails, after the rest.
        std::printf("  ffmpeg is not installed (Debian package ffmpeg): the comparison did not run\n");
    }

    // Seeks, each in a process of its own, the kinds taking turns.
    seekKind kinds[] = {{"key picture", 1, {}, {}}, {"middle picture", kGroup / 2, {}, {}}, {"last picture", kGroup, {}, {}}};
    const size_t kindCount = sizeof kinds / sizeof kinds[0];
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < kindCount; ++k) {
            seekKind& kind = kinds[(k + static_cast<size_t>(r)) % kindCount];
            bench::allocFile counters(dir.path() + "/seek-alloc.bin");
            std::vector<std::string> env;
            for (const auto& [key, value] : counters.environment(true))
                env.push_back(key + "=" + value);
            std::string printed;
            const timed t =
                run({bin + "/bench_strelka", "seek", clip, std::to_string(kind.target), counters.path()}, &printed, env);
            long long peak = 0, took = 0;
            int result = -1;
            if (t.exitCode != 0 || std::sscanf(printed.c_str(), "%lld %d %lld", &peak, &result, &took) != 3 ||
                result != RtspLib::RET_OK || peak <= 0) {
                std::fprintf(stderr, "strelka: the seek to %d did not run\n", kind.target);
                return 1;
            }
            kind.ms.push_back(static_cast<double>(took) / 1e6);
            kind.mib.push_back(static_cast<double>(peak) / kMiB);
        }
    }
    std::printf("a seek in the %dx%d recording, in a process of its own, %d rounds, median [interquartile range] "
                "(a group: %d pictures, %.1f MiB decoded):\n",
                kWidth, kHeight, rounds, kGroup, groupBytes / kMiB);
    for (const seekKind& kind : kinds) {
        const bench::spread mib = bench::spreadOf(kind.mib);
        std::printf("  to the %-14s (picture %2d)  time %s ms   memory %s MiB = %.1f pictures, %.2f groups\n",
                    kind.name, kind.target, bench::show(bench::spreadOf(kind.ms), "%.0f").c_str(),
                    bench::show(mib).c_str(), mib.median * kMiB / frameBytes, mib.median * kMiB / groupBytes);
    }
    bool keyFastest = true;
    for (size_t k = 1; k < kindCount; ++k) {
        const std::vector<double> ratio = bench::ratios(kinds[0].ms, kinds[k].ms);
        std::printf("  time of the seek to the key picture as a multiple of the seek to the %s: %s\n", kinds[k].name,
                    bench::show(bench::spreadOf(ratio), "%.2f").c_str());
        keyFastest = keyFastest && bench::median(ratio) <= 1.0;
    }
    bool seekAim = true;
    for (const seekKind& kind : kinds)
        seekAim = seekAim && bench::median(kind.mib) * kMiB <= groupBytes;
    std::printf("  aim: decoding at least as fast as ffmpeg -threads 1, and a seek holding at most one group of "
                "decoded pictures: %s\n",
                decodeAim && seekAim ? "met" : "not met");
    std::printf("  aim: the seek to the key picture the fastest of its group: %s\n", keyFastest ? "met" : "not met");
    return haveFfmpeg ? 0 : 1;
}
