// A rink rehearsal with DV: the test plays the calculation server, and the expert station is a
// process of the client's test build whose layout holds the replay object "OxbelCore" and no
// camera settings, so it replays through Pellam, which hosts its DV engine over the synthetic DV
// camera of the station's environment. The cutter's recording with one element and the replay
// button reach Pellam and the DV library, whose logs tell what they did.

#include "kelvo/app/tests/peerServer.h"
#include "kelvo/replay/tests/rehearsalFiles.h"
#include "tests/support/programFolder.h"
#include "tests/support/rinkStation.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

using vtest::lineWith;
using vtest::logOf;
using vtest::waitLong;

namespace {

// One PAL frame in the DV library's record file.
constexpr uint64_t kPalRecord = 144384;

// The expert station: its link to the calculation server, the shipped expert layout's recording
// content and replay button, and the replay object as "OxbelCore" on a port the system chooses.
std::string expertLayout(int calcPort)
{
    const std::string shipped = vtest::readFile(vtest::programFolder() + "/ZAVExpertGUI.xml");
    std::string content = lineWith(shipped, "<OxbelContent");
    std::string replay = lineWith(shipped, "<OxbelCore2");
    const std::string button = lineWith(shipped, "video_play_current");
    if (content.empty() || replay.empty() || button.empty())
        return {};
    content.replace(content.find("<OxbelContent"), 13, "<OxbelContent mintime=\"0\"");
    replay.replace(replay.find("<OxbelCore2"), 11, "<OxbelCore port=\"0\"");
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(calcPort) + "\" log=\"4\" />\n" + content + replay +
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\" />\n"
           "  <uiPanel name=\"Expert\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x18202C\">\n" +
           button + "  </uiPanel>\n</uiScoreBase>\n";
}

uint64_t recordedFrames(const vtest::RinkStation& station)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(station.directory() + "/temp.dv", error);
    return error ? 0 : size / kPalRecord;
}

} // namespace

TEST(DvRehearsal, TheExpertRecordsAndReplaysAnElementThroughPellamsDvEngine)
{
    vtest::PeerServer calc;
    ASSERT_TRUE(calc.listening());
    vtest::RinkStation expert("expert");
    const std::string layout = expertLayout(calc.port());
    ASSERT_FALSE(layout.empty()) << "the shipped expert layout lacks its replay elements";
    ASSERT_TRUE(expert.setLayout(layout));
    // The DV library's settings: its log on.
    ASSERT_TRUE(expert.writeFile("dv.ini", "[dv]\nlogging = 1\n"));
    expert.setEnvironment("VPLATFORM_DV_DEVICES", "synthetic:pal");
    ASSERT_TRUE(expert.start());
    ASSERT_TRUE(waitLong([&] { return calc.connections() == 1 || !expert.running(); }));
    ASSERT_TRUE(expert.running()) << expert.file("stderr.txt");
    // Pellam came from the build's folder with the station's environment, hosts the DV engine
    // over the camera and connected.
    ASSERT_TRUE(waitLong([&] { return expert.outputCount("connected to videoreplay") == 1; }))
        << expert.output() << logOf(expert, "Pellam_");
    ASSERT_TRUE(waitLong([&] { return expert.file("fenrow.log").find("show") != std::string::npos; }))
        << expert.output();

    for (const char* line : {"NTRink Cup", "CSFSLadies", "TSShort Program", "P07Anna Example                  GER",
                             "PC07", "XR"})
        ASSERT_TRUE(calc.write(std::string(line) + "\r\n"));
    ASSERT_TRUE(waitLong([&] { return recordedFrames(expert) >= 100; }))
        << "nothing recorded\n"
        << expert.output() << logOf(expert, "Pellam_") << expert.file("fenrow.log");
    for (const char* line : {"XN25", "XI0125", "XO0175", "XS"})
        ASSERT_TRUE(calc.write(std::string(line) + "\r\n"));
    ASSERT_TRUE(waitLong([&] { return logOf(expert, "Pellam_").find("stopRecord\r\n") != std::string::npos; }))
        << expert.output() << logOf(expert, "Pellam_");

    // Element 1 is the current one of the new participant.
    ASSERT_TRUE(expert.touch("replay_element"));
    ASSERT_TRUE(waitLong([&] { return expert.file("fenrow.log").find("replay") != std::string::npos; }))
        << expert.output() << logOf(expert, "Pellam_") << expert.file("fenrow.log");

    const std::string recording = "Rink Cup/Ladies/Short Program/Competitor07.mpg";
    const std::string pellam = logOf(expert, "Pellam_");
    for (const std::string& line : {": record;" + recording + "\r\n", std::string(": stopRecord\r\n"),
                                    ": play;" + recording + ";1.000;3.000\r\n"})
        EXPECT_NE(pellam.find(line), std::string::npos) << line << "\n" << pellam;
    const std::string library = expert.file("fenrow.log");
    size_t at = 0;
    // In this order.
    for (const char* line : {"startRecord", "stopRecord", "replay"}) {
        at = library.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << library;
    }
}
