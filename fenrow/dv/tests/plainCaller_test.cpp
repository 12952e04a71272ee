// The library in a C program of its own that loads it with a plain dlopen and nothing else set
// up, records from the synthetic camera and unloads it again.
#include "fenrow/dv/dvPlayFile.h"
#include "fenrow/dv/tests/dvTestSamples.h"
#include "fenrow/dv/tests/dvTestStation.h"
#include "framework/core/str.h"
#include "tests/support/programFolder.h"
#include "tests/support/rinkStation.h"
#include "tests/support/tempDir.h"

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

// Checks that `frames` are the camera's, one after the other; their count.
uint64_t checkCameraFrames(const std::vector<std::string>& frames)
{
    std::optional<uint64_t> previous;
    for (size_t k = 0; k < frames.size(); ++k) {
        const std::optional<uint64_t> camera = dvtest::cameraFrameOf(frames[k], previous ? *previous + 1 : 0);
        EXPECT_TRUE(camera) << "frame " << k << " is no camera frame";
        if (!camera)
            break;
        if (previous) {
            EXPECT_EQ(*camera, *previous + 1) << "frame " << k;
        }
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
