// Start-up: from the start of the process to its first presented frame with content, for the
// judge and the expert layouts against the minimal Qt program, in alternating runs on Qt's xcb
// platform on an X server of the benchmark's own (Xvfb). Each figure is the median of the runs;
// the empty frames a station presented before its first with content are counted too.
//
//   bench_startup            (BENCH_ROUNDS runs of each, 7 by default)

#include "bench/benchSupport.h"
#include "tests/support/rinkStation.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct subject {
    const char* name;
    const char* program;
    const char* layout; // a stock layout, or null for a program without one
};

const subject kSubjects[] = {
    {"judge layout", "Kelvo", "ZAVJudgeGUI.xml"},
    {"expert layout", "Kelvo", "ZAVExpertGUI.xml"},
    {"minimal Qt program", "bench_minimal_window", nullptr},
};

struct run {
    double ms;
    int emptyBefore;
};

std::optional<run> startOnce(const subject& s, int round, const bench::xServer& display)
{
    vtest::RinkStation station(std::string(s.program) + "-" + std::to_string(round) + "-" +
                               (s.layout ? s.layout : "minimal"), s.program);
    if (s.layout) {
        const int calc = bench::freeLoopbackPort();
        const int cutter = bench::freeLoopbackPort();
        station.writeFile("station.xml", bench::loopbackLayout(s.layout, {{"port=\"1008\"", "port=\"" + std::to_string(calc) + "\""},
                                                                          {"port=\"1009\"", "port=\"" + std::to_string(cutter) + "\""}}));
        station.setArguments({"station.xml"});
    }
    bench::presentOn(station, display);
    const int64_t started = bench::nowNs();
    if (!station.start())
        return std::nullopt;
    std::optional<bench::firstFrame> first;
    vtest::waitFor([&] { return (first = bench::firstFrameWithContent(station.file("stderr.txt"))).has_value(); },
                   std::chrono::milliseconds(60000));
    station.kill();
    if (!first) {
        std::fprintf(stderr, "start-up: %s showed no frame with content; it wrote:\n%s\n", s.name,
                     station.file("stderr.txt").c_str());
        return std::nullopt;
    }
    return run{static_cast<double>(first->atNs - started) / 1e6, first->emptyBefore};
}

} // namespace

int main()
{
    const int rounds = bench::envInt("BENCH_ROUNDS", 7);
    vtest::TempDir dir("bench-startup");
    if (::chdir(dir.path().c_str()) != 0)
        return 1;
    bench::xServer display(1600, 1200);
    if (!display.ready()) {
        std::fprintf(stderr, "start-up: no X server (Xvfb)\n");
        return 1;
    }

    std::vector<std::vector<double>> times(std::size(kSubjects));
    std::vector<int> empties(std::size(kSubjects), 0);
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < std::size(kSubjects); ++i) {
            // A start the X server refused is tried once more.
            std::optional<run> result = startOnce(kSubjects[i], r, display);
            if (!result)
                result = startOnce(kSubjects[i], rounds + r, display);
            if (!result)
                return 1;
            times[i].push_back(result->ms);
            empties[i] = std::max(empties[i], result->emptyBefore);
        }
    }
    const double baseline = bench::median(times.back());
    std::printf("start-up to the first frame with content, median of %d alternating runs (Xvfb, Qt's xcb platform):\n", rounds);
    for (size_t i = 0; i < std::size(kSubjects); ++i) {
        std::printf("  %-20s %8.1f ms  ratio %.2f", kSubjects[i].name, bench::median(times[i]),
                    bench::median(times[i]) / baseline);
        if (kSubjects[i].layout)
            std::printf("  (at most %d empty frames before it)", empties[i]);
        std::printf("\n");
    }
    std::printf("  aim: ratio at most 1.20\n");
    return 0;
}
