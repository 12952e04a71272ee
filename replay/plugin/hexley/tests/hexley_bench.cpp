// A benchmark, not a test: how long a host waits for Hexley's pictures. It measures, against the
// loopback RTSP server and in a window of its own,
//   - from _startup@4 to the first live picture painted in the window, and
//   - from _play@20 to the first picture of the recording painted,
// and prints the median, the fastest and the slowest of each. Usage: hexley_bench [rounds]

#include "replay/plugin/hexley/tests/hexleyHost.h"

#include "tests/support/tempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void report(const char* what, std::vector<double> samples)
{
    if (samples.empty()) {
        std::printf("%-40s no samples\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    std::printf("%-40s median %8.1f ms   fastest %8.1f ms   slowest %8.1f ms   (%zu rounds)\n", what, median,
                samples.front(), samples.back(), n);
}

// A grey of the camera in the middle of the window.
bool cameraGreyShown(const vwin::vWidget& window)
{
    const auto p = platform::captureWindow(window.winId());
    if (!p || p->width < 2 || p->height < 2)
        return false;
    const uint32_t c = p->at(p->width / 2, p->height / 2);
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r >= 40 && std::abs(r - g) <= 12 && std::abs(b - g) <= 12;
}

double position()
{
    double seconds = -1;
    return replay_getposition(&seconds) == 1 ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    vtest::TempDir work("hexley-bench");
    if (::chdir(work.path().c_str()) != 0)
        return 1;
    vtest::RtspTestServer camera;
    if (hexleytest::servedStream().path.empty() || !camera.start(hexleytest::servedStream().path)) {
        std::fprintf(stderr, "the camera did not come up\n");
        return 1;
    }
    // 25 frames a second, so that seconds and frames convert exactly.
    vtest::writeFile("rtsp.ini", "[rtsp]\nstream1 = " + camera.url("file") + "\nfps = 25\n");
    vwin::vWidget window(u"bench host", vwin::widgetFlag::popup | vwin::widgetFlag::visible, nullptr);
    window.setGeometry(0, 0, 320, 180);
    window.setEraseColor(hexleytest::kBackground);
    hexleytest::pump();

    std::vector<double> live;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        if (replay_startup(window.winId()) != 1)
            return 1;
        if (!hexleytest::pumpUntil([&] { return cameraGreyShown(window); })) {
            std::fprintf(stderr, "no live picture\n");
            return 1;
        }
        live.push_back(ms(Clock::now() - start));
        replay_cleanup();
        hexleytest::pump();
    }

    // A recording of three seconds; its first second is replayed each round. The live pictures
    // count on from the start of the recording, far beyond that second.
    std::vector<double> replay;
    replay_startup(window.winId());
    hexleytest::FakeTicks stillClock; // no measurement: the rate stays 25
    const auto streaming = [] { return position() >= 0 && Hexley::instance()->streamId() != 0; };
    if (!hexleytest::pumpUntil(streaming) || replay_record("rec") != 1 ||
        !hexleytest::pumpUntil([] { return hexleytest::indexEntries("rec.idx") >= 75; }) || replay_stopRecord() != 1)
        return 1;
    for (int i = 0; i < rounds; ++i) {
        replay_stop();
        if (!hexleytest::pumpUntil([] { return position() > 2.0; }))
            return 1;
        const Clock::time_point start = Clock::now();
        if (replay_play("rec", 0.0, 1.0) != 1)
            return 1;
        // The first replayed picture set the position; the pump that follows paints it.
        if (!hexleytest::pumpUntil([] { return position() >= 0 && position() <= 1.0; }))
            return 1;
        hexleytest::pump();
        replay.push_back(ms(Clock::now() - start));
    }
    replay_cleanup();

    report("_startup@4 to the first live picture", live);
    report("_play@20 to the first replayed picture", replay);
    return 0;
}
