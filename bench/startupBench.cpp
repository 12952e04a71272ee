// Start-up: from the start of the process to its first presented frame with content, for the
// judge and the expert layouts against the minimal Qt program, in alternating runs on Qt's xcb
// platform on an X server of the benchmark's own (Xvfb). Each figure is the median of the runs
// with its interquartile range, and so is each ratio of one round; the empty frames a station
// presented before its first with content are counted too.
//
//   bench_startup            (BENCH_ROUNDS runs of each, 7 by default)

#include "bench/benchSupport.h"
#include "tests/support/rinkStation.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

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
    std::printf("start-up to the first frame with content, %d alternating runs (Xvfb, Qt's xcb platform), "
                "median [interquartile range]:\n",
                rounds);
    bool aimMet = true;
    for (size_t i = 0; i < std::size(kSubjects); ++i) {
        std::printf("  %-20s %s ms", kSubjects[i].name, bench::show(bench::spreadOf(times[i])).c_str());
        if (kSubjects[i].layout) {
            const std::vector<double> r = bench::ratios(times[i], times.back());
            std::printf("  ratio %s  (at most %d empty frames before it)", bench::show(bench::spreadOf(r), "%.2f").c_str(),
                        empties[i]);
            aimMet = aimMet && bench::median(r) <= 1.3;
        }
        std::printf("\n");
    }
    std::printf("  aim: ratio at most 1.30 for the judge and the expert: %s\n", aimMet ? "met" : "not met");
    return 0;
}
