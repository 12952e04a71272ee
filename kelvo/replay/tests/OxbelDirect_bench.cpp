// A benchmark, not a test: how long the panel waits for a replay. In one offscreen client with the
// plug-in object, Hexley and the loopback RTSP server as the camera, a recording of four seconds
// is made and its element 1 (1 to 3 s) replayed each round, from the command "video_play" given
// to the tree to the first replayed picture painted in the client's window. Between the rounds
// "video_stop" brings the live picture back. Prints the median, the fastest and the slowest.
// Usage: kelvo_replay_bench [rounds]

#include "framework/core/lib.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/replay/OxbelDirect.h"
#include "kelvo/replay/tests/replayCamera.h"
#include "kelvo/scoring/tests/scoringScreen.h"
#include "platform/user/capture.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

bool pumpUntil(const std::function<bool()>& condition)
{
    return vtest::waitFor(condition, std::chrono::milliseconds(60000), [] {
        vtest::pumpScreen();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        vtest::pumpScreen();
    });
}

double position()
{
    const vcore::lib hexley(vcore::lib::module(u"Hexley.so"));
    double seconds = -1;
    auto get = reinterpret_cast<int (*)(double*)>(hexley.symbol(u"_getposition@4"));
    return get && get(&seconds) == 1 ? seconds : -1;
}

int grey(OxbelDirect& direct)
{
    return vtest::greyInTheMiddle(platform::captureWindow(direct.winId()).value_or(platform::Pixels{}));
}

void give(vtest::ScoringScreen& screen, std::initializer_list<const char16_t*> words)
{
    screen.give(words);
}

int fail(const char* why)
{
    std::fprintf(stderr, "%s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    vtest::TempDir work("replay-bench");
    if (::chdir(work.path().c_str()) != 0)
        return 1;
    vtest::RtspTestServer camera;
    if (vtest::replayCameraFile().empty() || !camera.start(vtest::replayCameraFile()))
        return fail("the camera did not come up");
    vtest::writeFile("rtsp.ini", "[rtsp]\nstream1 = " + camera.url("file") + "\nfps = 25\n");

    int result = 0;
    {
        vtest::ScoringScreen screen(640, 480);
        auto* direct = dynamic_cast<OxbelDirect*>(uiCreateObject(
            u"OxbelDirect", screen.root.get(),
            u"name=\"video\" param=\"RTSP\" uix=\"0\" uiy=\"0\" uiwidth=\"320\" uiheight=\"180\" uishow=\"1\""));
        if (!direct)
            return fail("no plug-in object");
        direct->update(uiUpdate(u"builded"));
        if (!pumpUntil([&] { return grey(*direct) > 20; }))
            return fail("no live picture");
        // The stream's id comes a moment after its first picture.
        if (!pumpUntil([] { return position() > 0.5; }))
            return fail("the live stream does not run");

        give(screen, {u"zav_message", u"XR"});
        if (!pumpUntil([] { return vtest::recordedPictures("test.mpeg.idx") >= 100; }))
            return fail("nothing recorded");
        give(screen, {u"zav_message", u"XN", u"25"});
        give(screen, {u"zav_message", u"XI", u"01", u"25"});
        give(screen, {u"zav_message", u"XO", u"01", u"75"});
        give(screen, {u"zav_message", u"XS"});

        std::vector<double> samples;
        for (int i = 0; i < rounds && result == 0; ++i) {
            give(screen, {u"video_stop"});
            // The live pictures count on from the start of the recording, past the element.
            if (!pumpUntil([] { return position() > 3.5; })) {
                result = fail("no live picture between the rounds");
                break;
            }
            const Clock::time_point start = Clock::now();
            give(screen, {u"video_play", u"1"});
            // The first replayed picture moved the position into the element; the pump after it
            // paints that picture, which the capture then shows.
            if (!pumpUntil([] {
                    const double p = position();
                    return p >= 0.9 && p <= 3.1;
                })) {
                result = fail("no replayed picture");
                break;
            }
            vtest::pumpScreen();
            if (grey(*direct) < 0) {
                result = fail("the replayed picture was not painted");
                break;
            }
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        if (auto cleanup = reinterpret_cast<int (*)()>(vcore::lib(vcore::lib::module(u"Hexley.so")).symbol(u"_cleanup@0")))
            cleanup();
        vtest::pumpScreen();

        if (!samples.empty()) {
            std::sort(samples.begin(), samples.end());
            const size_t n = samples.size();
            const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
            std::printf("video_play to the first replayed picture painted: median %.1f ms, fastest %.1f ms, "
                        "slowest %.1f ms (%zu rounds)\n",
                        median, samples.front(), samples.back(), n);
        }
    }
    return result;
}
