// The library in a C program of its own that loads it with a plain dlopen and nothing else set
// up, records from the synthetic camera and unloads it again; and recordings of such a program
// that is killed while it records.
#include "fenrow/dv/AVI_ODMLFileInfo.h"
#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvFrameLoad.h"
#include "fenrow/dv/dvPlayFile.h"
#include "fenrow/dv/tests/dvTestSamples.h"
#include "fenrow/dv/tests/dvTestStation.h"
#include "framework/core/str.h"
#include "tests/support/programFolder.h"
#include "tests/support/rinkStation.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

// Loading, building the graphs and recording a few frames take seconds; a hang takes this.
constexpr std::chrono::seconds kProcessDeadline{90};

// The program, started in a directory of its own with the synthetic PAL camera.
class plainCaller {
public:
    plainCaller(const std::string& name, const std::string& file, uint32_t frames, const char* end)
        : _station(name, "fenrow_dv_plain_caller")
    {
        _station.setArguments({vtest::programFolder() + "/fenrow_dv.so", file, std::to_string(frames), end});
        _station.setEnvironment("VPLATFORM_DV_DEVICES", "synthetic:pal");
    }
    vtest::RinkStation& station() { return _station; }

private:
    vtest::RinkStation _station;
};

// Checks that `frames` are the camera's, in the camera's order (a camera that falls more than a
// second behind, as on a busy machine, skips ahead to the present); their count.
uint64_t checkCameraFrames(const std::vector<std::string>& frames)
{
    std::optional<uint64_t> previous;
    for (size_t k = 0; k < frames.size(); ++k) {
        const std::optional<uint64_t> camera = dvtest::cameraFrameOf(frames[k], previous ? *previous + 1 : 0);
        EXPECT_TRUE(camera) << "frame " << k << " is no camera frame after the one before";
        if (!camera)
            break;
        previous = camera;
    }
    return frames.size();
}

// The frames of the whole records of a .dv file, read as the library reads them (the record
// size follows the volume's sectors).
std::vector<std::string> dvFrames(const vcore::str& name)
{
    std::vector<std::string> frames;
    vvideo::dvPlayFile file;
    if (!file.open(name, 0))
        return frames;
    for (uint32_t k = 0; k < file.frameCount() && file.seekFrame(k) && file.readFrame(); ++k)
        frames.emplace_back(reinterpret_cast<const char*>(file.data()) + 8, file.frameSize());
    return frames;
}

// What a replay of `name` from its first to its last but one frame shows: the loader's frames,
// each once it is loaded. Empty when the replay cannot start.
std::vector<std::string> replayedFrames(const char16_t* name, uint64_t frames)
{
    vvideo::dvFrameLoad loader;
    std::vector<std::string> shown;
    if (frames < 2 || !loader.init(name, 0, frames - 2, 50))
        return shown;
    vvideo::dvFrame frame(dvtest::kPalFrame);
    for (uint64_t k = 0; k + 1 < frames; ++k) {
        // Asked for as the pump asks: the frame becomes the play position, and the loader reads
        // ahead of it.
        if (!vtest::waitFor([&] { return loader.get(&frame, k); }))
            break;
        shown.emplace_back(reinterpret_cast<const char*>(frame.data()), frame.size());
    }
    return shown;
}

} // namespace

TEST(PlainCaller, LoadsRecordsAndUnloadsTheLibraryWithAPlainDlopen)
{
    struct Row {
        const char* name;
        const char* end;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"quit first", "quit", {"loaded", "initialised", "recording", "recorded", "quit", "unloaded"}},
        {"unloaded while it records", "unload", {"loaded", "initialised", "recording", "recorded", "unloaded"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        plainCaller caller(row.end, "take.dv", 10, row.end);
        vtest::RinkStation& station = caller.station();
        ASSERT_TRUE(station.start());
        const std::optional<int> code = station.waitExit(kProcessDeadline);
        ASSERT_TRUE(code) << "the program hangs or died\n" << station.output() << station.file("stderr.txt");
        EXPECT_EQ(*code, 0) << station.output() << station.file("stderr.txt");
        size_t at = 0;
        for (const std::string& line : row.lines) {
            at = station.output().find(line + (line == "recorded" ? " " : "\n"), at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << station.output();
        }
        const vcore::str take((station.directory() + "/take.dv").c_str());
        EXPECT_GE(checkCameraFrames(dvFrames(take)), 10u);
        EXPECT_NE(station.file("fenrow.log").find("init result"), std::string::npos) << station.file("fenrow.log");
    }
}

// A recording whose process is killed, as a crash or a power cut leaves it: every whole frame
// on the disk is read and replayed, the camera's frames in order.
TEST(PlainCaller, ARecordingKilledWhileItRecordsReplaysUpToItsLastWholeFrame)
{
    for (const char* file : {"killed.avi", "killed.dv"}) {
        SCOPED_TRACE(file);
        plainCaller caller(file, file, 30, "never");
        vtest::RinkStation& station = caller.station();
        ASSERT_TRUE(station.start());
        ASSERT_TRUE(vtest::waitFor([&] { return station.outputCount("recorded ") == 1; }, kProcessDeadline))
            << station.output() << station.file("stderr.txt");
        station.kill();
        const std::string path = station.directory() + "/" + file;
        const std::string bytes = vtest::readFile(path);
        const vcore::str name(path.c_str());

        std::vector<std::string> frames;
        if (std::string(file).find(".avi") != std::string::npos) {
            vvideo::dvAVIFile avi;
            ASSERT_TRUE(avi.open(name)) << "the killed recording is refused";
            // The frame chunks one after the other behind the header block; a last one whose
            // data did not reach the disk is not a frame.
            const uint64_t header = vvideo::AVI_ODMLFileInfo::headerBlockSize(avi.getSectorSize());
            const uint64_t slot = avi.getAVIFrameSize();
            ASSERT_GE(bytes.size(), header);
            const uint64_t rest = (bytes.size() - header) % slot;
            const uint64_t whole = (bytes.size() - header) / slot + (rest >= 8 + dvtest::kPalFrame ? 1 : 0);
            EXPECT_EQ(avi.frames(), whole);
            for (uint32_t k = 0; k < avi.frames(); ++k)
                frames.push_back(dvtest::aviFrame(name, k));
        } else {
            frames = dvFrames(name);
        }
        EXPECT_GE(frames.size(), 29u) << "the writer had taken 30 frames";
        checkCameraFrames(frames);

        // The replay shows them: all but the last, which a recording may still be writing.
        const std::vector<std::string> shown = replayedFrames(name, frames.size());
        ASSERT_EQ(shown.size() + 1, frames.size());
        for (size_t k = 0; k < shown.size(); ++k)
            ASSERT_TRUE(shown[k] == frames[k]) << k;
    }
}
