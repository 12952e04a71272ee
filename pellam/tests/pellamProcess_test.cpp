// Pellam as a process of its own, as its controller starts it: the test listens as the
// controller on a loopback port and names it in Pellam's environment. With "rtsp.ini" in its fresh
// working directory Pellam hosts Halsted and the loopback RTSP server is the camera; without it
// Pellam hosts the DV engine over a synthetic DV camera of its environment.

#include "pellam/tests/linkController.h"
#include "pellam/tests/pellamTest.h"
#include "tests/support/rinkStation.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using pellamtest::kStreamWait;
using pellamtest::linkController;

namespace {

using Lines = std::vector<std::string>;

bool isPosition(const std::string& line)
{
    return line.rfind("pos;", 0) == 0;
}

std::vector<double> fieldsOf(const std::string& line)
{
    std::vector<double> values;
    std::istringstream in(line);
    std::string field;
    std::getline(in, field, ';');
    while (std::getline(in, field, ';'))
        values.push_back(std::atof(field.c_str()));
    return values;
}

// Numbers as a hostile or broken controller might send them, for every numeric field: beyond
// 32 and 64 bits either way, at the ends of a double, beyond a double, and in hexadecimal.
const char* const kHostileNumbers[] = {
    "2147483648", "-2147483649", "1000000000000000000", "-99999999999999999999999", "1e308", "-1e308", "1e999",
    "-1e999",     "0x7FFFFFFF",  "0xFFFFFFFFFFFFFFFF",
};

// Each command with a numeric field, "#" where the hostile number goes. The engine's commands
// come first, while a replay runs; the window's next; the replay's own range last, since a bad
// range ends the replay.
const char* const kNumericFields[] = {
    "step;#", "speed;#", "zoom;#", "midpos;#;0.5", "midpos;0.5;#", "seek;#", "start;#", "offset;#",
    "window_geometry;#;0;320;240", "window_geometry;0;#;320;240", "window_geometry;0;0;#;240",
    "window_geometry;0;0;320;#", "window_geometry;#;#;#;#", "window_show;#", "window_focus;#", "window_parent;#",
    "control;#", "osd;#", "play;x;#;2.000", "play;x;0.040;#", "play;x;#;#",
};

Lines hostileLines()
{
    Lines lines;
    for (const char* field : kNumericFields) {
        for (const char* number : kHostileNumbers) {
            std::string line = field;
            for (size_t at = line.find('#'); at != std::string::npos; at = line.find('#'))
                line.replace(at, 1, number);
            lines.push_back(line);
        }
    }
    return lines;
}

class PellamHost : public testing::Test {
protected:
    // Starts Pellam and waits until it connected.
    void startPellam()
    {
        ASSERT_NE(controller.port(), 0);
        pellam.setEnvironment("PELLAM_LINK_PORT", std::to_string(controller.port()));
        ASSERT_TRUE(pellam.start());
        ASSERT_TRUE(vtest::waitFor([&] { return controller.connected(); }, kStreamWait)) << pellam.output();
    }

    // Every position report from index `from` of the lines on, once there are at least `count`.
    Lines positionsFrom(size_t from, size_t count)
    {
        Lines reports;
        vtest::waitFor(
            [&] {
                reports.clear();
                for (const std::string& line : controller.linesFrom(from))
                    if (isPosition(line))
                        reports.push_back(line);
                return reports.size() >= count;
            },
            kStreamWait);
        return reports;
    }

    // Each report lies in from..to, with the fraction of the range it reached.
    void expectInside(const Lines& reports, double from, double to)
    {
        for (const std::string& report : reports) {
            SCOPED_TRACE(report);
            const std::vector<double> f = fieldsOf(report);
            ASSERT_EQ(f.size(), 4u);
            EXPECT_GE(f[0], from);
            EXPECT_LE(f[0], to);
            EXPECT_GE(f[1], 0.0);
            EXPECT_LE(f[1], 1.0);
            EXPECT_NEAR(f[1], (f[0] - from) / (to - from), 0.0011) << "the fraction of the range";
            EXPECT_EQ(f[2], from);
            EXPECT_EQ(f[3], to);
        }
    }

    // The lines Pellam sends after `lines` up to its reply to an "offset" sent after them, its
    // position reports left out. The mark's offset is far beyond any start reference here.
    Lines repliesTo(const Lines& lines, std::chrono::milliseconds deadline = kStreamWait)
    {
        const size_t before = controller.lines().size();
        for (const std::string& line : lines)
            controller.send(line);
        controller.send("offset;" + std::to_string(1000000 + ++m_marks));
        const auto isMark = [](const std::string& line) {
            return line.rfind("diffenrence;", 0) == 0 && std::atof(line.c_str() + 12) < -900000;
        };
        Lines received;
        vtest::waitFor(
            [&] {
                received = controller.linesFrom(before);
                return std::find_if(received.begin(), received.end(), isMark) != received.end();
            },
            deadline);
        const auto end = std::find_if(received.begin(), received.end(), isMark);
        if (end == received.end())
            return {"(no mark)"};
        Lines replies;
        std::copy_if(received.begin(), end, std::back_inserter(replies),
                     [](const std::string& l) { return !isPosition(l); });
        return replies;
    }

    // Every log of Pellam's folder, Pellam's own and its plug-in's, with its output: what a
    // failure shows.
    std::string logs() const
    {
        std::string text = pellam.output();
        for (const auto& entry : std::filesystem::directory_iterator(pellam.directory()))
            if (entry.path().extension() == ".log")
                text += "\n--- " + entry.path().filename().string() + "\n" +
                        pellam.file(entry.path().filename().string());
        return text;
    }

    // The position of the picture shown, as the start reference reports it; -1 without a reply.
    double livePosition()
    {
        const Lines started = repliesTo({"start;0.000"});
        if (started.size() != 1 || started[0].rfind("started;", 0) != 0)
            return -1;
        return fieldsOf(started[0]).at(1);
    }

    // The first file of Pellam's folder whose name starts with `prefix`; empty without one.
    std::string fileStartingWith(const std::string& prefix) const
    {
        for (const auto& entry : std::filesystem::directory_iterator(pellam.directory()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                return pellam.file(entry.path().filename().string());
        return {};
    }

    std::string log() const { return fileStartingWith("Pellam_"); }

    // "done" ends Pellam with code 0, and nothing went wrong on the way.
    void expectDoneEndsIt()
    {
        controller.send("done");
        const auto code = pellam.waitExit(std::chrono::minutes(1));
        const std::string errors = pellam.file("stderr.txt");
        EXPECT_EQ(code, 0) << pellam.output() << errors;
        for (const char* report : {"Sanitizer", "runtime error"})
            EXPECT_EQ(errors.find(report), std::string::npos) << errors;
    }

    // Every line sent is in the log, stamped with its time of arrival.
    void expectLogged(const Lines& lines)
    {
        const std::string text = log();
        for (const std::string& line : lines) {
            const std::string escaped = std::regex_replace(line, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
            const std::regex stamped(R"(\d\d:\d\d:\d\d\.\d\d\d: )" + escaped + "\r\n");
            EXPECT_TRUE(std::regex_search(text, stamped)) << line << "\n" << text;
        }
    }

    // Every hostile line during a replay of the recording "x": the host answers the next line,
    // logged every one, and ends cleanly, with nothing for the sanitizers to report.
    void expectHostileLinesHarmless()
    {
        const Lines hostile = hostileLines();
        EXPECT_NE(repliesTo({"play;x;0.040;2.000"}), Lines{"(no mark)"});
        EXPECT_NE(repliesTo(hostile), Lines{"(no mark)"}) << pellam.output();
        expectDoneEndsIt();
        expectLogged({hostile.front(), hostile.back()});
    }

    linkController controller;
    vtest::RinkStation pellam{"pellam", "Pellam"};

private:
    int m_marks = 0;
};

class PellamProcess : public PellamHost {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pellamtest::cameraStream().empty()) << "the H.264 encoder is missing";
        ASSERT_TRUE(camera.start(pellamtest::cameraStream())) << "the test RTSP server did not come up";
        ASSERT_TRUE(pellam.writeFile("rtsp.ini", "[rtsp]\nstream1 = " + camera.url("file") + "\nfps = 25\n"));
        // What GStreamer's RTSP source did is kept apart, for a stream that never shows a picture.
        pellam.setEnvironment("GST_DEBUG", "rtspsrc:4");
        pellam.setEnvironment("GST_DEBUG_NO_COLOR", "1");
        pellam.setEnvironment("GST_DEBUG_FILE", pellam.directory() + "/gstreamer.log");
        ASSERT_NO_FATAL_FAILURE(startPellam());
        // Halsted's source is there once it started: a report says so. Under load the host's
        // first timer may come late; the wait is that of the first picture below. A link that came
        // up only as the host's first second ended may hear "alive" first, and then nothing else.
        Lines first;
        ASSERT_TRUE(vtest::waitFor(
            [&] {
                first = controller.lines();
                return std::find(first.begin(), first.end(), "plugged in") != first.end();
            },
            2 * kStreamWait))
            << logs();
        first.erase(std::find(first.begin(), first.end(), "plugged in"), first.end());
        ASSERT_TRUE(first.empty() || first == Lines{"alive"}) << first.front();
        // The camera's pictures arrive, as before the first recording on the ice. The stream
        // library gives a camera a minute to set its stream up; the test waits as long.
        ASSERT_TRUE(vtest::waitFor([&] { return halstedLog().find("First frame") != std::string::npos; },
                                   2 * kStreamWait))
            << logs();
    }

    std::string halstedLog() const { return fileStartingWith("Halsted_"); }

    vtest::RtspTestServer camera;
};

// Without "rtsp.ini": the DV engine over the camera of Pellam's environment.
class PellamDvProcess : public PellamHost {
protected:
    void SetUp() override
    {
        pellam.setEnvironment("VPLATFORM_DV_DEVICES", "synthetic:pal");
        ASSERT_NO_FATAL_FAILURE(startPellam());
        ASSERT_TRUE(vtest::waitFor(
            [&] {
                const Lines lines = controller.lines();
                return std::find(lines.begin(), lines.end(), "plugged in") != lines.end();
            },
            // A process of its own loads the DV library and starts the camera: on a busy machine
            // that alone may take as long as a stream.
            2 * kStreamWait))
            << pellam.output();
    }

    // The library's own record file, in Pellam's working directory.
    uint64_t recorded() const
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(pellam.directory() + "/temp.dv", error);
        return error ? 0 : size;
    }
};

} // namespace

TEST_F(PellamProcess, ConnectsAndObeysTheWindowCommands)
{
    const Lines window = {"window_geometry;10;20;300;200",
                          "window_geometry;0x10;5;0;0",
                          "window_show;1",
                          "window_focus;1",
                          "window_message;Judges panel is locked.;Hurry up!",
                          "control;1"};
    EXPECT_EQ(repliesTo(window), Lines{});
    // Hiding ends the replay.
    EXPECT_EQ(repliesTo({"window_show;0"}), (Lines{"zooming;1.000", "stopped"}));
    EXPECT_NE(pellam.output().find("message: window_message;Judges panel is locked.;Hurry up!"), std::string::npos);
    EXPECT_NE(pellam.output().find("Control: on"), std::string::npos);
    expectDoneEndsIt();
    Lines all = window;
    all.insert(all.end(), {"window_show;0", "done"});
    expectLogged(all);
}

TEST_F(PellamProcess, RecordsAndReplaysTheCamera)
{
    const std::string index = pellam.directory() + "/x.idx";
    EXPECT_EQ(repliesTo({"record;x"}), Lines{"recording;x"});
    ASSERT_TRUE(vtest::waitFor([&] { return pellamtest::indexEntries(index) >= 100; }, kStreamWait));
    EXPECT_TRUE(std::filesystem::exists(pellam.directory() + "/x.h264"));
    // A recording is as long as the live picture shown got, which under load lags the pictures
    // indexed by seconds: the replay below needs it past three seconds.
    ASSERT_TRUE(vtest::waitFor([&] { return livePosition() > 3.5; }, kStreamWait)) << logs();
    EXPECT_EQ(repliesTo({"stopRecord"}), Lines{"stopRecording"});

    // Every report from the play line on, the first ones included.
    const size_t from = controller.lines().size();
    EXPECT_EQ(repliesTo({"play;x;1.000;3.000"}), Lines{"playing;x;1.000;3.000"}) << logs();
    const Lines reports = positionsFrom(from, 5);
    ASSERT_GE(reports.size(), 5u);
    expectInside(reports, 1.0, 3.0);

    // Equal ends, or a negative start, only end the replay.
    for (const char* play : {"play;x;5.000;5.000", "play;x;-1.000;2.000"}) {
        SCOPED_TRACE(play);
        EXPECT_EQ(repliesTo({"play;x;1.000;3.000"}), Lines{"playing;x;1.000;3.000"});
        EXPECT_EQ(repliesTo({play}), (Lines{"zooming;1.000", "stopped"}));
    }

    const Lines started = repliesTo({"start;12.500"});
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(started[0].rfind("started;12.500;", 0), 0u) << started[0];
    const double position = fieldsOf(started[0]).at(1);
    char expected[64];
    std::snprintf(expected, sizeof expected, "diffenrence;%.3f", position - 1.0);
    EXPECT_EQ(repliesTo({"offset;1.000"}), Lines{expected});

    expectDoneEndsIt();
    expectLogged({"record;x", "stopRecord", "play;x;1.000;3.000", "play;x;5.000;5.000", "play;x;-1.000;2.000",
                  "start;12.500", "offset;1.000", "done"});
}

TEST_F(PellamProcess, ConnectsAgainAfterALoss)
{
    EXPECT_EQ(repliesTo({"window_show;1"}), Lines{});
    controller.drop();
    ASSERT_TRUE(vtest::waitFor([&] { return controller.connections() == 2 && controller.connected(); }, kStreamWait));
    EXPECT_EQ(repliesTo({"record;again"}), Lines{"recording;again"});
    expectDoneEndsIt();
    expectLogged({"window_show;1", "record;again", "done"});
}

TEST_F(PellamDvProcess, RecordsIntoTheLibrarysFileAndReplaysTheRange)
{
    // The DV engine answers nothing: the controller follows its recording by the "R" and the
    // replay by the position reports.
    EXPECT_EQ(repliesTo({"record;x"}), Lines{});
    const uint64_t started = recorded();
    // 144,384 bytes: one PAL frame in the record file; four seconds of the camera.
    ASSERT_TRUE(vtest::waitFor([&] { return recorded() >= started + 100 * 144384; }, kStreamWait))
        << recorded() << "\n" << pellam.output();
    EXPECT_EQ(repliesTo({"stopRecord"}), Lines{});
    EXPECT_NE(pellam.output().find("start record: x"), std::string::npos) << pellam.output();

    const size_t from = controller.lines().size();
    EXPECT_EQ(repliesTo({"play;x;1.000;3.000"}), Lines{});
    const Lines reports = positionsFrom(from, 5);
    ASSERT_GE(reports.size(), 5u);
    expectInside(reports, 1.0, 3.0);

    expectDoneEndsIt();
    expectLogged({"record;x", "stopRecord", "play;x;1.000;3.000", "done"});
}

TEST_F(PellamProcess, NumbersFromTheLinkAreBoundedBeforeUse)
{
    const std::string index = pellam.directory() + "/x.idx";
    EXPECT_EQ(repliesTo({"record;x"}), Lines{"recording;x"});
    ASSERT_TRUE(vtest::waitFor([&] { return pellamtest::indexEntries(index) >= 75; }, kStreamWait));
    EXPECT_EQ(repliesTo({"stopRecord"}), Lines{"stopRecording"});
    expectHostileLinesHarmless();
}

TEST_F(PellamDvProcess, NumbersFromTheLinkAreBoundedBeforeUse)
{
    EXPECT_EQ(repliesTo({"record;x"}), Lines{});
    ASSERT_TRUE(vtest::waitFor([&] { return recorded() >= 75 * 144384; }, kStreamWait)) << pellam.output();
    EXPECT_EQ(repliesTo({"stopRecord"}), Lines{});
    expectHostileLinesHarmless();
}

// A burst far beyond what the window's message queue holds: every line is executed in order,
// and the command after it is answered. The burst's lines cost the host no more than their log
// line, so the link's hand-over is what is measured.
TEST_F(PellamDvProcess, ABurstOfLinesIsExecutedWhole)
{
    std::string burst;
    for (int i = 0; i < 100000; ++i)
        burst += "seek;0.000\n";
    ASSERT_TRUE(controller.sendRaw(burst));
    // A line costs the sanitized host a log write and a little more: the burst takes a while.
    const Lines replies = repliesTo({"start;2.000"}, std::chrono::minutes(5));
    ASSERT_EQ(replies.size(), 1u) << pellam.output();
    EXPECT_EQ(replies[0].rfind("started;2.000;", 0), 0u) << replies[0];
    expectDoneEndsIt();
    // Each was logged as it was executed.
    const std::string text = log();
    size_t seeks = 0;
    for (size_t at = text.find(": seek;0.000\r\n"); at != std::string::npos; at = text.find(": seek;0.000\r\n", at + 1))
        ++seeks;
    EXPECT_EQ(seeks, 100000u);
}

// A host nobody serves never stays behind: a station that is gone, one that refuses it, and one
// that never listened each leave it ending by itself, with code 0.
TEST(PellamAlone, EndsWhenNoStationServesIt)
{
    enum class Station { Gone, Refusing, NeverThere };
    struct Row {
        const char* name;
        Station station;
    };
    const Row rows[] = {
        {"the station is gone", Station::Gone},
        {"the station refuses it", Station::Refusing},
        {"no station ever listened", Station::NeverThere},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        linkController controller;
        ASSERT_NE(controller.port(), 0);
        vtest::RinkStation pellam{"pellam" + std::to_string(++n), "Pellam"};
        pellam.setEnvironment("PELLAM_LINK_PORT", std::to_string(controller.port()));
        pellam.setEnvironment("VPLATFORM_DV_DEVICES", "synthetic:pal");
        if (row.station == Station::NeverThere)
            controller.stopListening();
        ASSERT_TRUE(pellam.start());
        if (row.station != Station::NeverThere) {
            // Served: connected, and told something.
            ASSERT_TRUE(vtest::waitFor([&] { return controller.connected(); }, kStreamWait)) << pellam.output();
            ASSERT_TRUE(controller.send("window_show;1"));
            ASSERT_TRUE(vtest::waitFor([&] { return !controller.lines().empty(); }, kStreamWait));
            if (row.station == Station::Gone)
                controller.stopListening();
            else
                controller.refuse();
        }
        EXPECT_EQ(pellam.waitExit(std::chrono::minutes(1)), 0) << pellam.output();
        EXPECT_NE(pellam.output().find("Pellam: no station for 5 s, ending"), std::string::npos) << pellam.output();
        if (row.station == Station::Refusing) {
            EXPECT_GT(controller.refused(), 0) << "it did not try again";
        }
        const std::string errors = pellam.file("stderr.txt");
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    }
}
