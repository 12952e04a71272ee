// A rink rehearsal with a replay through the replay host: the test plays the calculation server,
// the loopback RTSP server is the camera, and the expert station is a process of the client's
// test build with the shipped expert layout's replay elements, in a working directory of its own
// that holds the camera's settings. The station starts Pellam from the build's folder, and Pellam
// hosts Halsted. The server opens a participant and the cutter's recording with one element; the
// station records it through Pellam under the participant's name, writes the participant file,
// and replays the element when the expert touches the replay button. A Pellam that dies is
// started again by the expert's F8 key, and ends with the station.

#include "kelvo/app/tests/peerServer.h"
#include "kelvo/replay/tests/rehearsalFiles.h"
#include "kelvo/replay/tests/replayCamera.h"
#include "tests/support/programFolder.h"
#include "tests/support/rinkStation.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>

using vtest::lineWith;
using vtest::kStationDeadline;
using vtest::logOf;
using vtest::pellamsOf;
using vtest::waitLong;

namespace {

std::string replaced(std::string text, const std::string& what, const std::string& by)
{
    const size_t at = text.find(what);
    return at == std::string::npos ? std::string() : text.replace(at, what.size(), by);
}

// The expert station: its link to the calculation server, then the shipped expert layout's
// replay elements: the recording content (writing its file however short the recording), the
// host object (on a port the system chooses), the replay button of the expert's panel and the
// Replay panel. The Replay panel, which covers the expert's panel once a replay starts, also has
// a button that leaves the program from the main panel.
std::string expertLayout(int calcPort)
{
    const std::string shipped = vtest::readFile(vtest::programFolder() + "/ZAVExpertGUI.xml");
    const std::string content = replaced(lineWith(shipped, "<OxbelContent"), "mintime=\"10\"", "mintime=\"0\"");
    const std::string host = replaced(lineWith(shipped, "<OxbelCore2"), "<OxbelCore2", "<OxbelCore2 port=\"0\"");
    const std::string button = lineWith(shipped, "video_play_current");
    const size_t panel = shipped.find("<uiPanel name=\"Replay\"");
    const size_t panelEnd = shipped.find("</uiPanel>", panel);
    if (content.empty() || host.empty() || button.empty() || panel == std::string::npos || panelEnd == std::string::npos)
        return {};
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(calcPort) + "\" log=\"4\" />\n" + content + host +
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\" />\n"
           "  <uiPanel name=\"Expert\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x18202C\">\n" +
           button +
           "  </uiPanel>\n"
           "  " +
           shipped.substr(panel, panelEnd - panel) +
           "    <uiButton name=\"leave\" x=\"0.7\" y=\"0.01\" width=\"0.2\" height=\"0.05\" text=\"Exit\""
           " cmd=\"panel MAIN\" cmd2=\"close\" />\n"
           "  </uiPanel>\n</uiScoreBase>\n";
}

} // namespace

TEST(HostRehearsal, TheExpertRecordsAndReplaysAnElementThroughPellam)
{
    ASSERT_FALSE(vtest::replayCameraFile().empty()) << "no H.264 encoder";
    vtest::RtspTestServer camera;
    ASSERT_TRUE(camera.start(vtest::replayCameraFile())) << "the test RTSP server did not come up";
    vtest::PeerServer calc;
    ASSERT_TRUE(calc.listening());

    vtest::RinkStation expert("expert");
    const std::string layout = expertLayout(calc.port());
    ASSERT_FALSE(layout.empty()) << "the shipped expert layout lacks its replay elements";
    ASSERT_TRUE(expert.setLayout(layout));
    ASSERT_TRUE(expert.writeFile("rtsp.ini", "[rtsp]\nstream1 = " + camera.url("file") + "\nfps = 25\n"));
    ASSERT_TRUE(expert.start());
    ASSERT_TRUE(waitLong([&] { return calc.connections() == 1 || !expert.running(); }));
    ASSERT_TRUE(expert.running()) << expert.file("stderr.txt");
    // Pellam came from the build's folder, hosts Halsted and connected.
    ASSERT_TRUE(waitLong([&] { return expert.outputCount("connected to videoreplay") == 1; }))
        << expert.output() << logOf(expert, "Pellam_") << expert.file("stderr.txt");
    const std::vector<pid_t> first = pellamsOf(expert.pid());
    ASSERT_EQ(first.size(), 1u);

    for (const char* line : {"NTRink Cup", "CSFSLadies", "TSShort Program", "P07Anna Example                  GER",
                             "PC07"})
        ASSERT_TRUE(calc.write(std::string(line) + "\r\n"));
    // The cutter starts recording once the camera's pictures arrive, as on the ice.
    ASSERT_TRUE(waitLong([&] { return logOf(expert, "Halsted_").find("First frame") != std::string::npos; }))
        << "no live picture\n"
        << expert.output() << logOf(expert, "Halsted_");
    for (const char* line : {"XR", "E013Lz+3T"})
        ASSERT_TRUE(calc.write(std::string(line) + "\r\n"));
    const std::string folder = "Rink Cup/Ladies/Short Program/";
    const std::string recording = folder + "Competitor07.mpg";
    ASSERT_TRUE(waitLong([&] { return vtest::recordedPictures(expert.directory() + "/" + recording + ".idx") >= 100; }))
        << "nothing recorded\n"
        << expert.output() << logOf(expert, "Pellam_") << logOf(expert, "Halsted_");
    for (const char* line : {"XN25", "XI0125", "XO0175", "XS"})
        ASSERT_TRUE(calc.write(std::string(line) + "\r\n"));
    ASSERT_TRUE(waitLong([&] { return !expert.file(folder + "Competitor07.csv").empty(); }))
        << "no participant file\n"
        << expert.output();

    // Element 1 is the current one of the new participant.
    ASSERT_TRUE(expert.touch("replay_element"));
    const std::string playing = "VideoReplay: playing;" + recording + ";1.000;3.000\n";
    ASSERT_TRUE(waitLong([&] { return expert.output().find(playing) != std::string::npos; }))
        << expert.output() << logOf(expert, "Pellam_") << logOf(expert, "Halsted_");
    EXPECT_TRUE(waitLong([&] { return calc.received().find("R012\r\n") != std::string::npos; })) << calc.received();

    EXPECT_GT(std::filesystem::file_size(expert.directory() + "/" + recording + ".h264"), 0u);
    const std::string content = expert.file(folder + "Competitor07.csv");
    EXPECT_NE(content.find("Number;7\r\n"), std::string::npos) << content;
    EXPECT_NE(content.find("Element01;3Lz+3T (1.0 - 3.0)\r\n"), std::string::npos) << content;
    EXPECT_NE(expert.output().find("RECORDING: " + recording + "\n"), std::string::npos) << expert.output();
    const std::string pellamLog = logOf(expert, "Pellam_");
    for (const std::string& line : {"record;" + recording + "\r\n", "play;" + recording + ";1.000;3.000\r\n"})
        EXPECT_NE(pellamLog.find(line), std::string::npos) << line << "\n" << pellamLog;
    // Halsted writes its line once the library has answered, which may be after Pellam's report.
    std::string halsted;
    size_t played = std::string::npos;
    EXPECT_TRUE(waitLong([&] {
        halsted = logOf(expert, "Halsted_");
        played = halsted.find("m_lib.playFilePlaySequence(1.000=");
        return played != std::string::npos && halsted.find('\n', played) != std::string::npos;
    }));
    ASSERT_NE(played, std::string::npos) << halsted;
    EXPECT_NE(halsted.substr(played, halsted.find('\n', played) - played).find(" rc=0"), std::string::npos)
        << "the played sequence was refused\n"
        << halsted;

    // Pellam dies. A process under the sanitizers takes a while to end after its kill; once the
    // station has reaped it, the station knows that its Pellam ended. With Pellam's window gone
    // the expert's keys reach the station's own window, whose Replay panel hands them to the
    // replay object through its video box: F8 starts a new Pellam, which connects again.
    ASSERT_EQ(::kill(first.front(), SIGKILL), 0);
    ASSERT_TRUE(waitLong([&] { return !std::filesystem::exists("/proc/" + std::to_string(first.front())); }));
    ASSERT_TRUE(expert.send("key F8"));
    ASSERT_TRUE(waitLong([&] { return expert.outputCount("connected to videoreplay") == 2; }))
        << expert.output() << expert.file("stderr.txt");
    const std::vector<pid_t> second = pellamsOf(expert.pid());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second.front(), first.front());

    // The expert leaves the program; its Pellam goes with it.
    ASSERT_TRUE(expert.touch("leave"));
    EXPECT_TRUE(waitLong([&] { return pellamsOf(expert.pid()).empty(); })) << expert.output();
    EXPECT_EQ(expert.waitExit(kStationDeadline), 0) << expert.output() << expert.file("stderr.txt");
}
