// The DV library's C interface on the real library, loaded per test, with the platform's
// synthetic cameras and the callers' windows on the offscreen platform.
#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/dvReplay.h"
#include "fenrow/dv/tests/drainWindow.h"
#include "fenrow/dv/tests/dvTestSamples.h"
#include "fenrow/dv/tests/dvTestStation.h"
#include "platform/com/moniker.h"
#include "platform/dshow/graph.h"
#include "platform/dshow/video.h"
#include "platform/sys/registry.h"
#include "tests/support/configHome.h"
#include "tests/support/fakeVolumeFacts.h"
#include "tests/support/messageBoxes.h"
#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

using dvtest::cameraFrameOf;
using dvtest::cameras;
using dvtest::fenrowLibrary;
using dvtest::fenrowLog;
using dvtest::hostWindow;
using dvtest::serveUntil;

namespace {

std::string cwd()
{
    char buffer[PATH_MAX];
    // An empty string stands for failure, so paths built on it would begin at the root.
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

std::string recFilename(const fenrowLibrary& library)
{
    char buffer[260 + 16];
    // Filled with x so that the terminator ending the returned string is one the library wrote.
    // The 16 bytes lie beyond the 260 that a caller has to provide.
    std::memset(buffer, 'x', sizeof buffer);
    dv(library, dvReplay_getRecFilename)(buffer);
    return buffer;
}

// The filter of that name in a graph the running object table publishes, with one reference;
// null when none has it.
IBaseFilter* publishedFilter(const char16_t* name)
{
    IRunningObjectTable* table = nullptr;
    IEnumMoniker* names = nullptr;
    // The second call is made only when the first succeeded, so table may be set or null in the
    // failure branch, and only a set one is released.
    if (FAILED(GetRunningObjectTable(0, &table)) || FAILED(table->EnumRunning(&names))) {
        if (table)
            table->Release();
        return nullptr;
    }
    IBaseFilter* found = nullptr;
    IMoniker* moniker = nullptr;
    // The search ends with the first graph that has the filter. found holds a reference of its own
    // from FindFilterByName, so it stays valid after the graph, object and moniker are released.
    while (!found && names->Next(1, &moniker, nullptr) == S_OK) {
        IUnknown* object = nullptr;
        if (SUCCEEDED(table->GetObject(moniker, &object))) {
            IFilterGraph* graph = nullptr;
            // Other kinds of objects may be registered as well; those without a filter graph
            // interface are passed over.
            if (SUCCEEDED(object->QueryInterface(IID_IFilterGraph, reinterpret_cast<void**>(&graph)))) {
                graph->FindFilterByName(name, &found);
                graph->Release();
            }
            object->Release();
        }
        moniker->Release();
    }
    names->Release();
    table->Release();
    return found;
}

bool hasDeinterlaceControl(IBaseFilter* renderer)
{
    // The interface itself is the answer: a renderer that hands it out can mix and deinterlace.
    // The reference gained by asking is returned at once, and a null renderer counts as no.
    void* control = nullptr;
    if (!renderer || FAILED(renderer->QueryInterface(IID_IVMRDeinterlaceControl9, &control)))
        return false;
    static_cast<IUnknown*>(control)->Release();
    return true;
}

// A station with a PAL camera and room on its disk; the library is loaded by each test.
class DvReplay : public ::testing::Test {
protected:
    // The library built and showing the camera in the host.
    void start(fenrowLibrary& library)
    {
        ASSERT_TRUE(library.loaded());
        // Size and position can be set only once a graph is built, so init comes first. A failing
        // ASSERT returns from this helper but not from the test.
        ASSERT_EQ(dv(library, dvReplay_init)(host.hwnd()), 1) << fenrowLog();
        ASSERT_EQ(dv(library, dvReplay_setSize)(320, 240), 1);
        ASSERT_EQ(dv(library, dvReplay_setPos)(0, 0), 1);
    }
    // The host shows the camera, and its frames keep rising.
    bool showsLiveVideo(const hostWindow& window)
    {
        if (!serveUntil([&] { return window.shownFrame().has_value(); }))
            return false;
        const uint32_t first = *window.shownFrame();
        // Asking for more than five frames of progress keeps a single frozen picture from passing
        // as live video.
        return serveUntil([&] { return window.shownFrame() && *window.shownFrame() > first + 5; });
    }

    // Each test holds its fenrowLibrary as a local variable, so the library is unloaded while the
    // configuration, the camera list and the host window still exist.
    vtest::ConfigHome config;
    vtest::FakeVolumeFacts volume{512};
    cameras list{"synthetic:pal"};
    hostWindow host;
};

} // namespace

TEST_F(DvReplay, BeforeAnyBuildTheQueriesAnswerZero)
{
    fenrowLibrary library;
    ASSERT_TRUE(library.loaded());
    // 30 is the answer while no format is known; with the PAL camera built it becomes 25.
    EXPECT_EQ(dv(library, dvReplay_framesPerSecond)(), 30u);
    EXPECT_EQ(dv(library, dvReplay_frameSize)(), 0u);
    EXPECT_EQ(dv(library, dvReplay_lastFrame)(), 0u);
    EXPECT_EQ(dv(library, dvReplay_playedFrame)(), 0u);
    EXPECT_EQ(dv(library, dvReplay_writtenFrame)(), 0u);
    EXPECT_EQ(dv(library, dvReplay_frameCount)(), 0u);
    EXPECT_EQ(dv(library, dvReplay_getTime)(), 0);
    EXPECT_EQ(dv(library, dvReplay_paused)(), 0);
    EXPECT_EQ(dv(library, dvReplay_playing)(), 0);
    EXPECT_EQ(dv(library, dvReplay_setSize)(320, 240), 0);
    EXPECT_EQ(dv(library, dvReplay_setPos)(0, 0), 0);
    EXPECT_EQ(dv(library, dvReplay_replay)(0, 10, nullptr), 0);
    EXPECT_EQ(dv(library, dvReplay_startRecord)(nullptr), 0);
    EXPECT_EQ(dv(library, dvReplay_playElement)(1), 0);
    // The object behind the interface is there as soon as the library is loaded, unlike the graph,
    // which needs an init.
    EXPECT_NE(dv(library, dvReplay_object)(), 0);
    EXPECT_EQ(recFilename(library), cwd() + "/temp.dv") << "placed on the one drive";

    // The free values.
    EXPECT_EQ(dv(library, dvReplay_getValue)(-1), 0);
    // Indexes run from 0 to 255; -1 and 256 answer 0 and store nothing. setValue returns the value
    // it replaces, so storing 9 over 7 answers 7.
    EXPECT_EQ(dv(library, dvReplay_getValue)(256), 0);
    EXPECT_EQ(dv(library, dvReplay_setValue)(5, 7), 0);
    EXPECT_EQ(dv(library, dvReplay_getValue)(5), 7);
    EXPECT_EQ(dv(library, dvReplay_setValue)(5, 9), 7);
    EXPECT_EQ(dv(library, dvReplay_setValue)(256, 1), 0);
    EXPECT_EQ(dv(library, dvReplay_setValue)(-1, 1), 0);
    EXPECT_EQ(dv(library, dvReplay_getValue)(255), 0);

    // The drain answers the window set before.
    dvtest::drainWindow a;
    dvtest::drainWindow b;
    play_info info;
    EXPECT_EQ(dv(library, dvReplay_setInfoDrain)(a.hwnd, dvtest::kDrainMessage, &info), nullptr);
    EXPECT_EQ(dv(library, dvReplay_setInfoDrain)(b.hwnd, dvtest::kDrainMessage, &info), a.hwnd);
    EXPECT_EQ(dv(library, dvReplay_setInfoDrain)(nullptr, 0, nullptr), b.hwnd);

    // Kept for older callers.
    using stub = int (*)();
    for (const char* name : {"dvReplay_initRecordPort", "dvReplay_initPlayoutPort", "dvReplay_netClientActive",
                             "dvReplay_netClientReceiving", "dvReplay_setVideoSize", "dvReplay_setMessage"}) {
        SCOPED_TRACE(name);
        // Looked up by name at run time, since what matters to older callers is that the export
        // exists; each then answers 0.
        ASSERT_NE(library.function<stub>(name), nullptr);
        EXPECT_EQ(library.function<stub>(name)(), 0);
    }
    EXPECT_EQ(library.symbol("dvReplay_getFrame"), nullptr);
    EXPECT_EQ(library.symbol("dvReplay_getLength"), nullptr);

    // Nothing to execute: nothing logged.
    const std::string before = fenrowLog();
    // Null and empty text still count as handled, so the answer is 1 although nothing is done.
    EXPECT_EQ(dv(library, dvReplay_call)(nullptr), 1);
    EXPECT_EQ(dv(library, dvReplay_call)(""), 1);
    EXPECT_EQ(fenrowLog(), before);
}

TEST_F(DvReplay, InitShowsTheLiveVideoAndASecondInitMovesIt)
{
    fenrowLibrary library;
    start(library);
    EXPECT_EQ(dv(library, dvReplay_frameSize)(), 144000u);
    EXPECT_EQ(dv(library, dvReplay_framesPerSecond)(), 25u);
    EXPECT_TRUE(showsLiveVideo(host));

    // Into another window, without a second build.
    hostWindow other(400, 40);
    // The graph already stands, so this init only moves the video to the new window; the log check
    // below relies on that.
    ASSERT_EQ(dv(library, dvReplay_init)(other.hwnd()), 1);
    EXPECT_EQ(dv(library, dvReplay_setSize)(320, 240), 1);
    EXPECT_TRUE(showsLiveVideo(other));
    EXPECT_TRUE(serveUntil([&] { return !host.shownFrame().has_value(); })) << "the video left the first window";
    const std::string log = fenrowLog();
    // The first and the last occurrence being the same place means the line was written once, so
    // the graph was built once.
    EXPECT_EQ(log.find("init result"), log.rfind("init result")) << log;

    // Hidden, and shown again.
    EXPECT_EQ(dv(library, dvReplay_done)(), 1);
    // done only takes the picture away. The initNoNet that follows brings it back in the first
    // window, whereas quit further down ends the graph.
    EXPECT_TRUE(serveUntil([&] { return !other.shownFrame().has_value(); }));
    ASSERT_EQ(dv(library, dvReplay_initNoNet)(host.hwnd()), 1);
    EXPECT_TRUE(showsLiveVideo(host));

    // Torn down: the next init builds anew.
    dv(library, dvReplay_quit)();
    // A refused setSize is the sign that no graph is left; after the reinit the same call
    // succeeds.
    EXPECT_EQ(dv(library, dvReplay_setSize)(320, 240), 0);
    ASSERT_EQ(dv(library, dvReplay_reinit)(host.hwnd()), 1);
    EXPECT_EQ(dv(library, dvReplay_setSize)(320, 240), 1);
    EXPECT_TRUE(showsLiveVideo(host));
}

TEST_F(DvReplay, WithoutACameraInitFailsUntilOneIsPluggedIn)
{
    // An empty list leaves no camera at all. The library stays loaded through the failure, so the
    // second half shows that a failed init can simply be repeated.
    list.set("");
    fenrowLibrary library;
    EXPECT_EQ(dv(library, dvReplay_init)(host.hwnd()), 0);
    EXPECT_NE(fenrowLog().find("init result: no video source!"), std::string::npos) << fenrowLog();
    EXPECT_EQ(dv(library, dvReplay_setSize)(320, 240), 0);

    list.set("synthetic:pal");
    start(library);
    EXPECT_TRUE(showsLiveVideo(host));
}

TEST_F(DvReplay, ACameraThatSendsNothingFailsAfterFiveSeconds)
{
    list.set("synthetic:silent");
    fenrowLibrary library;
    EXPECT_EQ(dv(library, dvReplay_init)(host.hwnd()), 0);
    // A camera that exists but delivers nothing is noticed only by waiting, so this init takes the
    // full five seconds before it answers 0.
    EXPECT_NE(fenrowLog().find("init result: 0 frames captured at 5000 msec"), std::string::npos) << fenrowLog();
    EXPECT_EQ(dv(library, dvReplay_setSize)(320, 240), 0);
    // No published graph holds the capture filter any more, so the failed build has been taken
    // down and does not block the next one.
    EXPECT_EQ(publishedFilter(u"dvRecFilter"), nullptr) << "the graphs are gone";

    list.set("synthetic:pal");
    start(library);
    EXPECT_TRUE(showsLiveVideo(host));
}

TEST_F(DvReplay, DeinterlacingChoosesTheRenderer)
{
    struct Row {
        const char* name;
        const char* videoIni;
        int setting; // -1: as "video.ini" says
        // Texts that must appear in the log, while absent lists those that must not. In the last
        // row both settings are logged, on from the file and then off from the call, and the later
        // one decides the renderer.
        std::vector<std::string> lines;
        std::vector<std::string> absent;
        bool mixing;
    };
    const Row rows[] = {
        {"off", "", -1,
         {"fenrow set deinterlacing off", "fenrow created VideoRenderer"},
         {"Mixing renderer 9", "fenrow deinterlace VideoRenderer9"}, false},
        {"on", "", 1,
         {"fenrow set deinterlacing on", "fenrow created Mixing renderer 9", "fenrow deinterlace VideoRenderer9"},
         {"fenrow created VideoRenderer", "on init"}, true},
        {"on from video.ini, with its filter", "[video]\r\ndeinterlace = 1\r\nfilter = 1\r\n", -1,
         {"fenrow set deinterlacing on", "fenrow created Mixing renderer 9", "fenrow deinterlace VideoRenderer9",
          "fenrow deinterlacing VideoRenderer9 on init"},
         {}, true},
        {"off again after video.ini", "[video]\r\ndeinterlace = 1\r\n", 0,
         {"fenrow set deinterlacing on", "fenrow set deinterlacing off", "fenrow created VideoRenderer"},
         {"Mixing renderer 9"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(vtest::writeFile("video.ini", row.videoIni));
        fenrowLibrary library;
        // Called before start, because the renderer is chosen while the graph is built.
        if (row.setting >= 0)
            dv(library, dvReplay_setDeinterlace)(row.setting);
        start(library);
        const std::string log = fenrowLog();
        for (const std::string& line : row.lines)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        for (const std::string& text : row.absent)
            EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
        // The log only says what was meant, so the renderer in the running graph is asked as well.
        IBaseFilter* renderer = publishedFilter(u"dvWindow");
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(hasDeinterlaceControl(renderer), row.mixing);
        renderer->Release();
        EXPECT_TRUE(showsLiveVideo(host));
    }
}

TEST_F(DvReplay, RecordingsHoldTheCamerasFramesAndReplayFromThem)
{
    struct Row {
        const char* name;
        const char* file;  // null: the record file
        bool avi;
    };
    const Row rows[] = {{"the record file, .dv", nullptr, false}, {"an AVI file named", "clip.AVI", true}};
    fenrowLibrary library;
    dvtest::drainWindow drain;
    play_info info;
    // Set before the first build, and expected to stay in force for the filter that the build
    // creates.
    dv(library, dvReplay_setInfoDrain)(drain.hwnd, dvtest::kDrainMessage, &info);
    start(library);
    // The camera frame the host shows live: a recording starts about there, and a replay shows
    // older ones. (The camera's own count is not the recording's: it skips ahead when it falls
    // behind on a busy machine.)
    const auto liveFrame = [&] {
        std::optional<uint32_t> shown;
        EXPECT_TRUE(serveUntil([&] { return (shown = host.shownFrame()).has_value(); })) << "no live picture";
        return shown.value_or(0);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The camera's number from just before the recording, used further down as the place to
        // start looking for the recording's first frame.
        const uint64_t hint = liveFrame();
        ASSERT_EQ(dv(library, dvReplay_startRecord)(row.file), 1);
        // Past frame 200, and 30 more: the replay's frames are older than the camera's.
        ASSERT_TRUE(vtest::waitFor([&] { return dv(library, dvReplay_writtenFrame)() >= 230; },
                                   std::chrono::seconds(30)));
        EXPECT_EQ(dv(library, dvReplay_playing)(), 0) << "a recording starts live";

        // Frames 100 to 200 of the recording, whatever order the caller names them in: the .dv
        // file while it is written, the AVI file once it is complete.
        const auto replays = [&](bool recording) {
            // Read before the replay starts, as the number that every replayed picture has to be
            // well behind.
            const uint64_t cameraNow = liveFrame();
            ASSERT_EQ(dv(library, dvReplay_replay)(200, 100, row.file), 1);
            EXPECT_EQ(dv(library, dvReplay_playing)(), 1);
            // Reports from live passes may still be queued and would carry no loop, so they are
            // dropped before the ten are read.
            drain.clear();
            const std::vector<dvtest::drainWindow::report> reports = drain.next(10);
            ASSERT_EQ(reports.size(), 10u);
            for (const auto& r : reports) {
                EXPECT_EQ(r.record, &info);
                EXPECT_EQ(r.info.inFrame, 100u);
                EXPECT_EQ(r.info.outFrame, 200u);
                EXPECT_TRUE(r.info.loop);
                EXPECT_EQ(r.info.recording, recording);
                EXPECT_GE(r.frame, 100u);
                EXPECT_LE(r.frame, 200u);
                EXPECT_GE(r.info.lastFrame, 230u);
            }
            // The host shows the recorded frames, the camera's from before the replay started.
            ASSERT_TRUE(serveUntil([&] {
                // Frame 200 is at least 30 behind the newest one written. If the recording began
                // at camera frame 50, a replay shows 250 at most while the camera is at about 280,
                // and 250 + 10 is still less; a live picture would not pass.
                const std::optional<uint32_t> shown = host.shownFrame();
                return shown && *shown + 10 < cameraNow;
            }));
            EXPECT_EQ(dv(library, dvReplay_live)(), 1);
            EXPECT_EQ(dv(library, dvReplay_playing)(), 0);
        };
        if (!row.avi) {
            replays(true);
            // An element between the points of the text commands, from the play file.
            dv(library, dvReplay_call)("?XI010150");
            // Two digits name the element and four the frame: 01 and 0150 set the start of element
            // 1 to 150, 01 and 0160 its end to 160.
            dv(library, dvReplay_call)("?XO010160");
            ASSERT_EQ(dv(library, dvReplay_playElement)(1), 1);
            // Refusing an element without points leaves the replay of element 1 running, which the
            // next wait relies on.
            EXPECT_EQ(dv(library, dvReplay_playElement)(2), 0) << "element 2 has no points";
            EXPECT_TRUE(drain.until([&](uint32_t) { return info.inFrame == 150 && info.outFrame == 160; }));
            EXPECT_EQ(dv(library, dvReplay_live)(), 1);
        }

        dv(library, dvReplay_stopRecord)();
        // Read after the stop and compared again a few passes later, to show that the count has
        // come to rest.
        const uint64_t written = dv(library, dvReplay_writtenFrame)();
        drain.clear();
        const std::vector<dvtest::drainWindow::report> after = drain.next(5);
        ASSERT_EQ(after.size(), 5u);
        for (const auto& r : after) {
            EXPECT_FALSE(r.info.recording);
            EXPECT_FALSE(r.info.loop);
        }
        EXPECT_EQ(dv(library, dvReplay_writtenFrame)(), written) << "nothing is written once stopped";
        if (!row.avi) {
            // The .dv file is nothing but records of one fixed size, so its length is exactly the
            // count times that size, with no header and no partial record at the end.
            EXPECT_EQ(vtest::readFile(recFilename(library)).size(), written * dvtest::kPalRecord);
        } else {
            replays(false);
        }

        // The file's frames are the camera's, one after the other (a camera that falls behind
        // skips ahead).
        const std::string dvFile = row.avi ? "" : vtest::readFile(recFilename(library));
        // In a .dv file record k starts at k * kPalRecord, and its frame follows after the first 8
        // bytes. An AVI file is read through its own index instead.
        const auto frameAt = [&](uint32_t k) {
            return row.avi ? dvtest::aviFrame(u"clip.AVI", k)
                           : dvFile.substr(k * dvtest::kPalRecord + 8, dvtest::kPalFrame);
        };
        // Starts ten frames before the hint to leave room around the start of the recording. The
        // test for hint > 10 keeps the unsigned subtraction from wrapping: a hint of 3 starts at
        // 0.
        const std::optional<uint64_t> base = cameraFrameOf(frameAt(0), hint > 10 ? hint - 10 : 0);
        ASSERT_TRUE(base);
        std::optional<uint64_t> next = base;
        for (uint32_t k : {1u, 2u, 3u, 4u, 5u, 100u, 200u}) {
            SCOPED_TRACE(k);
            // Each search begins one past the last match, so a repeated or reordered frame fails
            // while a gap left by the camera is accepted.
            const std::optional<uint64_t> found = cameraFrameOf(frameAt(k), *next + 1);
            ASSERT_TRUE(found) << "a record is no camera frame";
            next = found;
        }
    }
}

// An AVI recording replays while it is recorded, as a .dv one does: at each point the frames
// recorded so far are the camera's, and a replay of them shows them.
TEST_F(DvReplay, AnAviRecordingReplaysWhileItRecords)
{
    fenrowLibrary library;
    dvtest::drainWindow drain;
    play_info info;
    dv(library, dvReplay_setInfoDrain)(drain.hwnd, dvtest::kDrainMessage, &info);
    start(library);
    ASSERT_EQ(dv(library, dvReplay_startRecord)("live.avi"), 1);
    std::optional<uint64_t> base; // the camera's number of the recording's frame 0
    // Every point is checked within the same recording, so a replay and a return to live must not
    // disturb the writing that goes on behind them.
    for (uint64_t point : {40u, 80u, 120u}) {
        SCOPED_TRACE(point);
        ASSERT_TRUE(vtest::waitFor([&] { return dv(library, dvReplay_writtenFrame)() >= point; },
                                   std::chrono::seconds(30)));
        // The file as it stands: every whole frame, the camera's in order (a camera that falls
        // behind skips ahead), the first ones and the last whole one looked at.
        vvideo::dvAVIFile avi;
        ASSERT_TRUE(avi.open(u"live.avi")) << "the recording is refused while it records";
        const uint32_t frames = avi.frames();
        // One less than the point is allowed, as the frame written last need not be whole in the
        // file yet.
        EXPECT_GE(frames, point - 1);
        avi.close();
        if (!base) {
            base = cameraFrameOf(dvtest::aviFrame(u"live.avi", 0), 0);
            ASSERT_TRUE(base);
        }
        std::optional<uint64_t> previous = base;
        for (uint32_t k : {1u, 2u, 3u, frames - 1}) {
            // The camera can skip ahead but never falls back, so frame k is numbered at least base
            // + k. With base 20, frame 39 is searched from 59, or from one past the previous match
            // if that is later.
            const std::optional<uint64_t> camera =
                cameraFrameOf(dvtest::aviFrame(u"live.avi", k), std::max(*previous + 1, *base + k));
            ASSERT_TRUE(camera) << "frame " << k << " is no camera frame";
            previous = camera;
        }

        // The range ends five frames before the point, so its frames are already written: point 40
        // replays 10 to 35, point 120 replays 90 to 115.
        ASSERT_EQ(dv(library, dvReplay_replay)(static_cast<int>(point - 30), static_cast<int>(point - 5), "live.avi"),
                  1);
        // Reports from before the replay are skipped until one carries the new range together with
        // both marks.
        EXPECT_TRUE(drain.until([&](uint32_t) {
            return info.loop && info.recording && info.inFrame == point - 30 && info.outFrame == point - 5;
        }));
        // The host shows the recorded frames of the range.
        const uint64_t first = *base + point - 30;
        // The picture must lie between the camera's number for the start of the range and that of
        // the last whole frame. After the loop above, previous holds the latter.
        EXPECT_TRUE(serveUntil([&] {
            const std::optional<uint32_t> shown = host.shownFrame();
            return shown && *shown >= first && *shown <= *previous;
        })) << "shown: " << host.shownFrame().value_or(0);
        ASSERT_EQ(dv(library, dvReplay_live)(), 1);
    }
    dv(library, dvReplay_stopRecord)();
}

TEST_F(DvReplay, AFailedStartLeavesTheRecordingMarkClearAndPlaysLive)
{
    fenrowLibrary library;
    dvtest::drainWindow drain;
    play_info info;
    dv(library, dvReplay_setInfoDrain)(drain.hwnd, dvtest::kDrainMessage, &info);
    start(library);
    ASSERT_EQ(dv(library, dvReplay_startRecord)(nullptr), 1);
    ASSERT_TRUE(vtest::waitFor([&] { return dv(library, dvReplay_writtenFrame)() >= 60; }));
    ASSERT_EQ(dv(library, dvReplay_replay)(10, 50, nullptr), 1);
    EXPECT_TRUE(drain.until([&](uint32_t) { return info.recording && info.loop; }));
    // Gives element 3 a start but no end, so that a later command can show whether the start
    // survived.
    dv(library, dvReplay_call)("?XI030010");

    // The folder does not exist, so the start fails. It comes while a recording and a replay are
    // both running, and both are expected to be over afterwards.
    EXPECT_EQ(dv(library, dvReplay_startRecord)("no/such/folder/x.dv"), 0);
    drain.clear();
    const std::vector<dvtest::drainWindow::report> reports = drain.next(5);
    ASSERT_EQ(reports.size(), 5u);
    for (const auto& r : reports) {
        EXPECT_FALSE(r.info.recording) << "nothing records";
        EXPECT_FALSE(r.info.loop) << "back to live";
    }
    EXPECT_EQ(dv(library, dvReplay_playing)(), 0);
    dv(library, dvReplay_call)("?XO030020");
    // The end point alone was set after the failed start. Had the earlier start point survived,
    // the element would now be complete and would play.
    EXPECT_EQ(dv(library, dvReplay_playElement)(3), 0) << "the element points were cleared";
}

TEST_F(DvReplay, ALongRecordPathRecordsButIsNotHandedOut)
{
    // 300 bytes in all, in folders whose names the file system takes.
    std::string path = cwd();
    // Each folder name stays at 100 bytes or less, because file systems commonly limit one name to
    // 255. From 60 bytes the path grows to 161, 262 and 281; the file name then fills the rest, 1
    // + 15 + 3 = 19 bytes, to reach 300.
    while (path.size() < 280) {
        path += "/" + std::string(std::min<size_t>(100, 280 - path.size()), 'f');
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    }
    path += "/" + std::string(300 - path.size() - 4, 'r') + ".dv";
    ASSERT_EQ(path.size(), 300u);

    fenrowLibrary library;
    dv(library, dvReplay_setRecFile)(path.c_str());
    start(library);
    ASSERT_EQ(dv(library, dvReplay_startRecord)(nullptr), 1);
    ASSERT_TRUE(vtest::waitFor([&] { return dv(library, dvReplay_writtenFrame)() >= 10; }));
    dv(library, dvReplay_stopRecord)();
    EXPECT_GE(vtest::readFile(path).size(), 10 * dvtest::kPalRecord);

    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    dv(library, dvReplay_getRecFilename)(buffer);
    // A name that does not fit is not cut short: the caller gets an empty string, and only its
    // first byte is touched.
    EXPECT_EQ(buffer[0], 0) << "the caller's 260 bytes take no longer name";
    EXPECT_EQ(buffer[1], 'x') << "and nothing is written past the terminator";
}

TEST_F(DvReplay, UnloadDeletesTheDefaultRecordingAndKeepsANamedOne)
{
    struct Row {
        const char* name;
        const char* dvIni;      // "dv.ini"
        const char* setRecFile; // null: not called
        std::string expected;   // the recording's path, relative to the working directory
        bool kept;
    };
    const Row rows[] = {
        {"the default", "", nullptr, "temp.dv", false},
        {"named by the caller", "", "mine.dv", "mine.dv", true},
        {"named in dv.ini", "[dv]\r\nfile = configured.dv\r\n", nullptr, "configured.dv", true},
        {"the default's name set again", "", "temp.dv", "temp.dv", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(vtest::writeFile("dv.ini", row.dvIni));
        const std::string path = cwd() + "/" + row.expected;
        {
            // The inner block ends the library's life before the file is looked at, as it is the
            // unloading that deletes or keeps the recording.
            fenrowLibrary library;
            if (row.setRecFile)
                dv(library, dvReplay_setRecFile)(row.setRecFile);
            start(library);
            ASSERT_EQ(dv(library, dvReplay_startRecord)(nullptr), 1);
            ASSERT_TRUE(vtest::waitFor([&] { return dv(library, dvReplay_writtenFrame)() >= 5; }));
            // The file must have content before the unload; otherwise finding it empty or gone
            // afterwards would prove nothing.
            ASSERT_TRUE(vtest::waitFor([&] { return vtest::readFile(path).size() > 0; }));
        }
        // In the last row the caller sets the name the library would have used anyway, and the
        // file is deleted all the same: the name counts, not who set it.
        EXPECT_EQ(vtest::readFile(path).size() > 0, row.kept);
        ::unlink(path.c_str());
    }
}

TEST_F(DvReplay, UnloadingEndsEverythingAndALaterLoadStartsAfresh)
{
    const std::string file = vtest::programFolder() + "/fenrow_dv.so";
    {
        fenrowLibrary library;
        start(library);
        dv(library, dvReplay_setValue)(7, 70);
        ASSERT_EQ(dv(library, dvReplay_startRecord)(nullptr), 1);
        ASSERT_TRUE(vtest::waitFor([&] { return dv(library, dvReplay_writtenFrame)() >= 20; }));
        // Recording and replay are both left running, so the unload has to end them by itself.
        ASSERT_EQ(dv(library, dvReplay_replay)(0, 10, nullptr), 1);
    }
    // With RTLD_NOLOAD dlopen loads nothing and returns a handle only for a library that is still
    // in the process, so null shows that it is really gone.
    EXPECT_EQ(::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stays loaded";
    EXPECT_EQ(publishedFilter(u"dvPlayFilter"), nullptr);
    EXPECT_TRUE(serveUntil([&] { return !host.shownFrame().has_value(); }));

    fenrowLibrary again;
    // 70 was stored here before the unload; 0 shows that no state was carried over.
    EXPECT_EQ(dv(again, dvReplay_getValue)(7), 0);
    EXPECT_EQ(dv(again, dvReplay_playedFrame)(), 0u) << "not built yet";
    EXPECT_EQ(fenrowLog().find("init"), std::string::npos) << "a new log";
    start(again);
    EXPECT_TRUE(showsLiveVideo(host));
}

TEST_F(DvReplay, TheSecondNameIsTheSameLibrary)
{
    fenrowLibrary library;
    fenrowLibrary panel("fenrow.so");
    ASSERT_TRUE(panel.loaded());
    // Equal object values mean that both names lead to one loaded library with one state, not to
    // two copies side by side.
    EXPECT_EQ(dv(panel, dvReplay_object)(), dv(library, dvReplay_object)());
}

TEST_F(DvReplay, LogLinesCarryTheTimeTheThreadAndTheDepth)
{
    fenrowLibrary library;
    // The expected line keeps \x03 but has lost \x02, the tab and the line end given here; the log
    // puts its own line end after the text.
    dv(library, dvReplay_call)("\x02hello\tworld\r\n\x03");
    start(library);
    const std::string log = fenrowLog();
    const std::regex top("(^|\n)\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\[\\d{5,}\\]:  helloworld\x03\r\n");
    EXPECT_TRUE(std::regex_search(log, top)) << log;
    // The place after the colon holds the call depth. It is blank for the top-level text above, 1
    // for a line written inside init and 2 for one written a level below that.
    const std::regex nested("(^|\n)\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\[\\d{5,}\\]:1 init\r\n");
    EXPECT_TRUE(std::regex_search(log, nested)) << log;
    const std::regex deeper("(^|\n)\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\[\\d{5,}\\]:2 init result: \\d+ frames captured at \\d+ msec\r\n");
    EXPECT_TRUE(std::regex_search(log, deeper)) << log;
}

TEST_F(DvReplay, TheDefaultRecordingGoesToTheFixedDriveWithMostRoom)
{
    constexpr uint64_t GB = 1ULL << 30;
    struct Drive {
        char letter;
        uint64_t free;
        // Counted as room on its drive, since a new recording replaces the old file.
        uint64_t oldRecording; // the size of a "temp.dv" there, 0 for none
    };
    struct Row {
        const char* name;
        std::vector<Drive> drives;
        const char* dvIni;
        char expected;    // the drive; 0 when the name stays
        const char* kept; // the name that stays
        bool box;         // "Not enough disk space for video replay!"
    };
    // With its old file the first drive of the third row has 1 GB + 200 MB against 1 GB + 100 MB,
    // and wins. The next two rows enclose the limit: 1080004096 bytes are enough and 1080000000
    // are not. The last row has less than that and still shows no box, because a name of the
    // user's own is not placed on a drive.
    const Row rows[] = {
        {"the most room", {{'D', 2 * GB, 0}, {'E', 5 * GB, 0}, {'F', 3 * GB, 0}}, "", 'E', nullptr, false},
        {"a tie goes to the later letter", {{'D', 4 * GB, 0}, {'G', 4 * GB, 0}, {'E', GB, 0}}, "", 'G', nullptr, false},
        {"an old recording counts as room", {{'D', GB, 200 << 20}, {'E', GB + (100 << 20), 0}}, "", 'D', nullptr, false},
        {"just enough", {{'D', 1080004096, 0}}, "", 'D', nullptr, false},
        {"not enough anywhere", {{'D', 1080000000, 0}, {'E', GB, 0}}, "", 0, "temp.dv", true},
        {"a name of the user's own", {{'D', GB, 0}}, "[dv]\r\nfile = mine.dv\r\n", 0, "mine.dv", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vtest::ConfigHome rowConfig;
        vtest::TempDir folders("drives");
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ZAV\\Drives", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const Drive& d : row.drives) {
            const std::string folder = folders.file(std::string(1, d.letter));
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            const std::u16string text(folder.begin(), folder.end());
            const char16_t name[] = {static_cast<char16_t>(d.letter), 0};
            // The value is named after the drive letter and holds the folder that stands for the
            // drive. The size is in bytes and includes the terminator, as a registry string
            // requires.
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
            volume.setFreeBytes(folder, d.free);
            if (d.oldRecording) {
                ASSERT_TRUE(vtest::writeFile(folder + "/temp.dv", ""));
                // truncate gives the empty file its size without writing the data.
                ASSERT_EQ(::truncate((folder + "/temp.dv").c_str(), static_cast<off_t>(d.oldRecording)), 0);
            }
        }
        RegCloseKey(key);
        // Everything has to be in place before the library is loaded, as the recording's place is
        // chosen at load.
        ASSERT_TRUE(vtest::writeFile("dv.ini", row.dvIni));

        // Loaded on a thread of its own: a message box holds that thread until it is answered.
        std::atomic<bool> loaded{false};
        // Written by the loader thread and read only after join, so it needs no lock; the atomic
        // flag is there for the waiting loop.
        std::string placed;
        std::thread loader([&] {
            fenrowLibrary library;
            placed = recFilename(library);
            loaded = true;
        });
        HWND box = nullptr;
        // Ends on whichever comes first: the load is finished or a box is up. Once loaded is set
        // no box is looked for, so box stays null in the rows that expect none.
        EXPECT_TRUE(vtest::waitFor([&] { return loaded || (box = vtest::findMessageBox(u"Oxbel")) != nullptr; }));
        if (box) {
            // The box has to be answered before the join below, which would otherwise wait for a
            // thread that is itself waiting for the click.
            EXPECT_TRUE(vtest::clickOn(vtest::messageBoxButton(box)));
        }
        loader.join();
        EXPECT_EQ(box != nullptr, row.box);
        const std::string expected =
            row.expected ? folders.file(std::string(1, row.expected)) + "/temp.dv" : std::string(row.kept);
        EXPECT_EQ(placed, expected);
    }
}

TEST_F(DvReplay, ACallerWindowThatGoesTakesTheVideoAlongAndTheNextInitBuildsAnew)
{
    fenrowLibrary library;
    start(library);
    ASSERT_TRUE(showsLiveVideo(host));
    host.destroy();
    // The destruction reaches the library through messages, so they are processed before the log
    // is read.
    dvtest::pumpMessages();
    EXPECT_NE(fenrowLog().find("destroy"), std::string::npos) << fenrowLog();

    hostWindow other(400, 40);
    // The first graph went with its window, so this init has to build a new one and not move the
    // old video, as it does when the first window is still there.
    ASSERT_EQ(dv(library, dvReplay_init)(other.hwnd()), 1);
    EXPECT_EQ(dv(library, dvReplay_setSize)(320, 240), 1);
    EXPECT_TRUE(showsLiveVideo(other));
}
