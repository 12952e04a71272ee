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
    Lines repliesTo(const Lines& lines)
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
            kStreamWait);
        const auto end = std::find_if(received.begin(), received.end(), isMark);
        if (end == received.end())
            return {"(no mark)"};
        Lines replies;
        std::copy_if(received.begin(), end, std::back_inserter(replies),
                     [](const std::string& l) { return !isPosition(l); });
        return replies;
    }

    std::string log() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(pellam.directory()))
            if (entry.path().filename().string().rfind("Pellam_", 0) == 0)
                return pellam.file(entry.path().filename().string());
        return {};
    }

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
        ASSERT_NO_FATAL_FAILURE(startPellam());
        // Halsted's source is there at once: the first report says so.
        ASSERT_TRUE(vtest::waitFor([&] { return !controller.lines().empty(); }, kStreamWait));
        ASSERT_EQ(controller.lines().at(0), "plugged in");
    }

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
            kStreamWait))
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
    EXPECT_EQ(repliesTo({"stopRecord"}), Lines{"stopRecording"});

    // Every report from the play line on, the first ones included.
    const size_t from = controller.lines().size();
    EXPECT_EQ(repliesTo({"play;x;1.000;3.000"}), Lines{"playing;x;1.000;3.000"});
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
