// The frame store, the capture sink and the playback source in real graphs: the synthetic
// camera through the DV splitter into the capture sink, and the playback source through the DV
// decoder into a video renderer, whose pictures carry the camera's frame numbers as bar codes.
#include "fenrow/dv/dvPlayFilter.h"
#include "fenrow/dv/dvRecFilter.h"
#include "fenrow/dv/tests/drainWindow.h"
#include "fenrow/dv/tests/dvTestFilters.h"
#include "fenrow/dv/tests/dvTestGraphs.h"
#include "fenrow/dv/tests/dvTestSamples.h"
#include "fenrow/dv/tests/dvTestStation.h"
#include "framework/win/com_fg.h"
#include "framework/win/com_filter.h"
#include "platform/dshow/syntheticDv.h"
#include "platform/dshow/testRenderers.h"
#include "platform/dshow/video.h"
#include "platform/user/messages.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

using dvtest::cameraFrameOf;
using dvtest::serveUntil;

namespace {

// The capture graph: camera, splitter and the capture sink with its frame store; and the
// playback graph: the playback source reading that store, the decoder and a renderer.
class DvGraphs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dvtest::buildCapture(capture, u"input:synthetic:pal", recorder, ring)); }
    void TearDown() override
    {
        dvtest::endGraphs(capture, playback, player, recorder);
    }

    void startPlayback()
    {
        ASSERT_TRUE(dvtest::buildPlayback(playback, player, recorder, renderer));
        player->setInfoDrain(drain.hwnd, dvtest::kDrainMessage, &info);
    }
    // The camera frame the renderer shows now.
    std::optional<uint32_t> shownCode()
    {
        const std::optional<platform::RendererRecord> r = platform::rendererRecord(renderer);
        return r ? platform::readDvBarCode(r->picture) : std::nullopt;
    }
    // Frames the sink has received since the graph ran: the camera's number of the next one.
    uint64_t received() { return _received += recorder->frameCount(); }

    uint32_t ring = 50;
    dvtest::comThread com;
    dvtest::cameras list{"synthetic:pal"};
    vtest::FakeVolumeFacts volume{512};
    vwin::com_fg capture;
    vwin::com_fg playback;
    vwin::com_filter renderer;
    vvideo::dvRecFilter* recorder = new vvideo::dvRecFilter;
    vvideo::dvPlayFilter* player = new vvideo::dvPlayFilter;
    dvtest::drainWindow drain;
    play_info info;

private:
    uint64_t _received = 0;
};

TEST_F(DvGraphs, RecordingsHoldTheCamerasFramesByteForByte)
{
    for (const char16_t* name : {u"camera.dv", u"camera.avi"}) {
        const bool avi = name[7] == u'a';
        SCOPED_TRACE(avi ? "AVI" : ".dv");
        vvideo::dvFrameStore& store = recorder->store();
        const uint64_t camera = received();
        ASSERT_TRUE(store.startRecord(name));
        ASSERT_TRUE(vtest::waitFor([&] { return store.writtenFrame() >= 40; }));
        store.stopRecord();
        const uint64_t written = store.writtenFrame();
        EXPECT_EQ(store.lostFrames(), 0u);

        const std::string file = avi ? "" : vtest::readFile("camera.dv");
        const auto frameAt = [&](uint64_t k) {
            return avi ? dvtest::aviFrame(name, static_cast<uint32_t>(k))
                       : file.substr(k * dvtest::kPalRecord + 8, dvtest::kPalFrame);
        };
        if (!avi) {
            ASSERT_EQ(file.size(), written * dvtest::kPalRecord);
        }
        // Record 0 is the first frame captured after the start; every later one the next.
        const std::optional<uint64_t> first = cameraFrameOf(frameAt(0), camera > 2 ? camera - 2 : 0);
        ASSERT_TRUE(first);
        // A live camera that falls a second behind skips ahead; the records follow what it sent.
        uint64_t next = *first;
        for (uint64_t k = 0; k < written; ++k) {
            const std::optional<uint64_t> found = cameraFrameOf(frameAt(k), next);
            ASSERT_TRUE(found) << "record " << k << " is no camera frame from " << next << " on";
            next = *found + 1;
        }
    }
}

TEST_F(DvGraphs, PlaybackShowsTheCaptureLiveAndReplaysARangeFromTheFile)
{
    startPlayback();
    // Live: the renderer follows the camera.
    ASSERT_TRUE(serveUntil([&] { return shownCode().has_value(); }));
    const uint32_t early = *shownCode();
    ASSERT_TRUE(serveUntil([&] { return shownCode() && *shownCode() > early + 10; }));

    vvideo::dvFrameStore& store = recorder->store();
    const uint64_t camera = received();
    ASSERT_TRUE(store.startRecord(u"replay.dv"));
    // Past two rings: frames 10 .. 19 of the recording come from the file.
    ASSERT_TRUE(vtest::waitFor([&] { return store.writtenFrame() >= 2 * ring + 20; }));
    vvideo::dvFrame frame(dvtest::kPalFrame);
    ASSERT_FALSE(store.get(&frame, 10)) << "the ring has moved on";
    ASSERT_TRUE(player->play(10, 19, nullptr, 1.0, 100, 50));

    // The camera frames of records 10 .. 19, in the camera's order: a live camera that falls a
    // second behind skips ahead, so they need not be ten numbers in a row.
    const std::string file = vtest::readFile("replay.dv");
    std::vector<uint32_t> recorded;
    for (uint64_t k = 10, from = camera > 2 ? camera - 2 : 0; k <= 19; ++k) {
        const std::optional<uint64_t> found =
            cameraFrameOf(file.substr(k * dvtest::kPalRecord + 8, dvtest::kPalFrame), from);
        ASSERT_TRUE(found) << "record " << k << " is no camera frame from " << from << " on";
        recorded.push_back(static_cast<uint32_t>(*found));
        from = *found + 1;
    }
    // The bar codes shown: those ten frames, in a loop.
    std::set<uint32_t> codes;
    EXPECT_TRUE(serveUntil([&] {
        const std::optional<uint32_t> code = shownCode();
        if (code && std::find(recorded.begin(), recorded.end(), *code) != recorded.end())
            codes.insert(*code);
        return codes.size() == 10;
    })) << "the replay showed " << codes.size() << " of the ten recorded frames";

    // Paused: the renderer keeps being given the same picture, the frame the pump last took.
    ASSERT_TRUE(player->setPause(true));
    const auto shownAfter = [&](LONG more) {
        const LONG before = platform::rendererRecord(renderer)->shown;
        return serveUntil([&] { return platform::rendererRecord(renderer)->shown > before + more; });
    };
    ASSERT_TRUE(shownAfter(3));
    const uint64_t held = player->playedFrame();
    ASSERT_GE(held, 10u);
    ASSERT_LE(held, 19u);
    EXPECT_EQ(shownCode(), recorded[held - 10]);
    ASSERT_TRUE(shownAfter(5));
    EXPECT_EQ(player->playedFrame(), held);
    EXPECT_EQ(shownCode(), recorded[held - 10]);
    // The drain names the same frame on every pass, with the replay's state.
    drain.clear();
    const std::vector<dvtest::drainWindow::report> reports = drain.next(3);
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& r : reports) {
        EXPECT_EQ(r.frame, held);
        EXPECT_EQ(r.info.playedFrame, held);
        EXPECT_EQ(r.info.inFrame, 10u);
        EXPECT_EQ(r.info.outFrame, 19u);
        EXPECT_TRUE(r.info.loop);
        EXPECT_GE(r.info.lastFrame, 2u * ring + 20);
    }
    store.stopRecord();
}

} // namespace
