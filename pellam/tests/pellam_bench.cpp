// A benchmark, not a test: how long the controller waits for Pellam's replay. Against the
// loopback RTSP server, with Halsted as the plug-in, it measures
//   - Pellam as a process of its own: from the "play" line to the first "pos" report, and
//   - Pellam's window in this process: from the "play" line to the first replayed picture
//     painted in its video window,
// and prints the median, the fastest and the slowest of each. Usage: pellam_bench [rounds]

#include "framework/core/lib.h"
#include "pellam/pellamEngines.h"
#include "pellam/tests/linkController.h"
#include "pellam/tests/pellamTest.h"
#include "pellam/vr.h"
#include "platform/user/messages.h"
#include "replay/plugin/replayInterface.h"
#include "tests/support/rinkStation.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using pellamtest::kStreamWait;
using pellamtest::linkController;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* what, std::vector<double> samples)
{
    if (samples.empty()) {
        std::printf("%-52s no samples\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    std::printf("%-52s median %8.1f ms   fastest %8.1f ms   slowest %8.1f ms   (%zu rounds)\n", what, median,
                samples.front(), samples.back(), n);
}

std::string settings(const vtest::RtspTestServer& camera)
{
    // 25 frames a second, so that seconds and frames convert exactly.
    return "[rtsp]\nstream1 = " + camera.url("file") + "\nfps = 25\n";
}

// The index of the first line from `from` on that `match` takes, after waiting with `idle`.
std::optional<size_t> waitForLine(linkController& controller, size_t from,
                                  const std::function<bool(const std::string&)>& match,
                                  const std::function<void()>& idle = {})
{
    std::optional<size_t> found;
    vtest::waitFor(
        [&] {
            const std::vector<std::string> lines = controller.linesFrom(from);
            for (size_t i = 0; i < lines.size(); ++i)
                if (match(lines[i])) {
                    found = from + i;
                    return true;
                }
            return false;
        },
        kStreamWait, idle);
    return found;
}

bool is(const std::string& line, const std::string& word)
{
    return line.rfind(word, 0) == 0;
}

// Records "rec" for four seconds through the link; false when it did not.
bool record(linkController& controller, const std::string& index, const std::function<void()>& idle = {})
{
    const size_t from = controller.lines().size();
    controller.send("record;rec");
    return waitForLine(
               controller, from, [](const std::string& l) { return l == "recording;rec"; }, idle) &&
           vtest::waitFor([&] { return pellamtest::indexEntries(index) >= 110; }, kStreamWait, idle) &&
           controller.send("stopRecord") &&
           waitForLine(
               controller, from, [](const std::string& l) { return l == "stopRecording"; }, idle);
}

std::vector<double> processRounds(int rounds, const vtest::RtspTestServer& camera)
{
    std::vector<double> samples;
    linkController controller;
    vtest::RinkStation pellam("pellam", "Pellam");
    pellam.writeFile("rtsp.ini", settings(camera));
    pellam.setEnvironment("PELLAM_LINK_PORT", std::to_string(controller.port()));
    if (!pellam.start() || !vtest::waitFor([&] { return controller.connected(); }, kStreamWait) ||
        !record(controller, pellam.directory() + "/rec.idx")) {
        std::fprintf(stderr, "Pellam did not record\n");
        return samples;
    }
    for (int i = 0; i < rounds; ++i) {
        // Back to the live picture first, as between two replays of the panel.
        size_t from = controller.lines().size();
        controller.send("live");
        if (!waitForLine(controller, from, [](const std::string& l) { return l == "stopped"; }))
            break;
        from = controller.lines().size();
        const Clock::time_point start = Clock::now();
        controller.send("play;rec;1.000;2.000");
        if (!waitForLine(controller, from, [](const std::string& l) { return is(l, "pos;"); }))
            break;
        samples.push_back(ms(Clock::now() - start));
    }
    controller.send("done");
    pellam.waitExit(std::chrono::seconds(30));
    return samples;
}

std::vector<double> inProcessRounds(int rounds, const vtest::RtspTestServer& camera)
{
    std::vector<double> samples;
    vtest::writeFile("rtsp.ini", settings(camera));
    linkController controller;
    pellamEngines engines;
    vr host(vcore::str(u""), engines, controller.port());
    const auto idle = [] {
        pellamtest::pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        pellamtest::pump();
    };
    // The plug-in the host loaded: the same module, asked for the replay's position.
    vcore::lib halsted(u"Halsted.dll", true);
    const auto getposition = reinterpret_cast<replay::getpositionFunction>(halsted.symbol(replay::getpositionName));
    const auto position = [&] {
        double seconds = -1;
        return getposition && getposition(&seconds) == 1 ? seconds : -1.0;
    };
    if (!host.engine() || !vtest::waitFor([&] { return controller.connected(); }, kStreamWait, idle) ||
        !record(controller, "rec.idx", idle)) {
        std::fprintf(stderr, "the host in this process did not record\n");
        return samples;
    }
    for (int i = 0; i < rounds; ++i) {
        // Live again, outside the replay's range of 3 to 4 seconds: the first stream runs on past
        // the recording's end, a stream started again after a replay counts from its first
        // picture.
        size_t from = controller.lines().size();
        controller.send("live");
        const auto live = [&] { return position() >= 0 && (position() < 3.0 || position() > 4.0); };
        if (!waitForLine(
                controller, from, [](const std::string& l) { return l == "stopped"; }, idle) ||
            !vtest::waitFor(live, kStreamWait, idle))
            break;
        const Clock::time_point start = Clock::now();
        controller.send("play;rec;3.000;4.000");
        // The first replayed picture set the position; the pump that follows paints it.
        if (!vtest::waitFor([&] { return position() >= 3.0 && position() <= 4.0; }, kStreamWait, idle))
            break;
        pellamtest::pump();
        samples.push_back(ms(Clock::now() - start));
    }
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    vtest::TempDir work("pellam-bench");
    if (::chdir(work.path().c_str()) != 0)
        return 1;
    vtest::RtspTestServer camera;
    if (pellamtest::cameraStream().empty() || !camera.start(pellamtest::cameraStream())) {
        std::fprintf(stderr, "the camera did not come up\n");
        return 1;
    }
    const std::vector<double> process = processRounds(rounds, camera);
    const std::vector<double> inProcess = inProcessRounds(rounds, camera);
    report("Pellam: \"play\" to the first \"pos\" report", process);
    report("in this process: \"play\" to the first replayed picture", inProcess);
    return process.empty() || inProcess.empty() ? 1 : 0;
}
