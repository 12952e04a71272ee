// A station records and replays a performance through the RTSP plug-in: the test plays the
// calculation server, the loopback RTSP server is the camera, and the station is a process of the
// client's test build in a working directory of its own. The server announces the event, the
// participant and the cutter's recording; the station names the recording after the participant,
// records it through Hexley, writes the participant file, and replays the element when its
// button is touched, bringing up the replay panel.

#include "kelvo/app/tests/peerServer.h"
#include "kelvo/replay/tests/replayCamera.h"
#include "tests/support/rinkStation.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// A station under the sanitizers with a stream to decode takes seconds to start and to answer.
constexpr std::chrono::milliseconds kStationDeadline{120000};

bool waitLong(const std::function<bool()>& condition)
{
    return vtest::waitFor(condition, kStationDeadline);
}

// The expert station's controller with its link to the calculation server; the recording content
// ahead of the replay object, which the camera's settings in the station's directory make the
// plug-in object, replaying through Hexley; the main panel with the button that
// replays element 1, and the replay panel whose box shows the video, with a pause button.
std::string stationLayout(int calcPort)
{
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(calcPort) +
           "\" log=\"4\" />\n"
           "  <OxbelContent name=\"content\" />\n"
           "  <OxbelCore name=\"video\" param=\"RTSP\" messages=\"1\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    <uiButton name=\"play\" x=\"0.05\" y=\"0.05\" width=\"0.25\" height=\"0.15\" color=\"0x2E6EB4\""
           " text=\"Element 1\" cmd=\"video_play 1\" />\n"
           "  </uiPanel>\n"
           "  <uiPanel name=\"Replay\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x203848\">\n"
           "    <Oxbel name=\"box\" ref=\"video\" x=\"0.35\" y=\"0.05\" width=\"0.6\" height=\"0.6\" />\n"
           "    <uiButton name=\"pause\" x=\"0.05\" y=\"0.8\" width=\"0.2\" height=\"0.15\" color=\"0x2E6EB4\""
           " text=\"Pause\" cmd=\"video_pause\" />\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

std::string hexleyLog(const vtest::RinkStation& station)
{
    for (const auto& entry : std::filesystem::directory_iterator(station.directory())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Hexley_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log")
            return station.file(name);
    }
    return {};
}

} // namespace

TEST(ReplayStation, RecordsTheParticipantAndReplaysAnElement)
{
    ASSERT_FALSE(vtest::replayCameraFile().empty()) << "no H.264 encoder";
    vtest::RtspTestServer camera;
    ASSERT_TRUE(camera.start(vtest::replayCameraFile())) << "the test RTSP server did not come up";
    vtest::PeerServer calc;
    ASSERT_TRUE(calc.listening());

    vtest::RinkStation station("station");
    ASSERT_TRUE(station.setLayout(stationLayout(calc.port())));
    ASSERT_TRUE(station.writeFile("rtsp.ini", "[rtsp]\nstream1 = " + camera.url("file") + "\nfps = 25\n"));
    ASSERT_TRUE(station.start());
    ASSERT_TRUE(waitLong([&] { return calc.connections() == 1 || !station.running(); }));
    ASSERT_TRUE(station.running()) << station.file("stderr.txt");

    for (const char* line : {"NTRink Cup", "CSFSLadies", "TSShort Program", "P07Anna Example                  GER",
                             "PC07"})
        ASSERT_TRUE(calc.write(std::string(line) + "\r\n"));
    // The cutter starts recording once the camera's pictures arrive, as on the ice.
    ASSERT_TRUE(waitLong([&] { return hexleyLog(station).find("First frame") != std::string::npos; }))
        << "no live picture\n"
        << station.output() << hexleyLog(station);
    for (const char* line : {"XR", "E013Lz+3T"})
        ASSERT_TRUE(calc.write(std::string(line) + "\r\n"));
    const std::string folder = "Rink Cup/Ladies/Short Program/";
    ASSERT_TRUE(waitLong([&] {
        return vtest::recordedPictures(station.directory() + "/" + folder + "Competitor07.mpg.idx") >= 100;
    })) << "nothing recorded\n"
        << station.output() << hexleyLog(station);
    for (const char* line : {"XN25", "XI0125", "XO0175", "XS"})
        ASSERT_TRUE(calc.write(std::string(line) + "\r\n"));
    ASSERT_TRUE(waitLong([&] { return !station.file(folder + "Competitor07.csv").empty(); }))
        << "no participant file\n"
        << station.output();

    ASSERT_TRUE(station.touch("play"));
    ASSERT_TRUE(waitLong([&] { return hexleyLog(station).find("m_lib.playFilePlaySequence(1.000=") != std::string::npos; }))
        << hexleyLog(station);
    // The pause button lies on the replay panel: it answers only while that panel is up.
    ASSERT_TRUE(station.touch("pause"));
    EXPECT_TRUE(waitLong([&] { return station.file("Kelvo.logx").find("video_pause ()\r\n") != std::string::npos; }))
        << "the replay panel did not come up\n"
        << station.file("Kelvo.logx");
    EXPECT_TRUE(waitLong([&] { return hexleyLog(station).find("::speed(0.000) - m_lib.playFilePause() rc=0") != std::string::npos; }))
        << hexleyLog(station);

    EXPECT_GT(std::filesystem::file_size(station.directory() + "/" + folder + "Competitor07.mpg.h264"), 0u);
    const std::string content = station.file(folder + "Competitor07.csv");
    EXPECT_NE(content.find("Event;Rink Cup\r\nCategory;Ladies\r\nSegment;Short Program\r\n"
                           "Participant;Anna Example\r\nNAT;GER\r\nNumber;7\r\n"),
              std::string::npos)
        << content;
    EXPECT_NE(content.find("Element01;3Lz+3T (1.0 - 3.0)\r\n"), std::string::npos) << content;
    const std::string log = station.file("Kelvo.logx");
    for (const char* line : {"VIDEO: START recording with 30.0 frames per sec ()\r\n",
                             "VIDEO: 25.0 frames per sec, dll_setFPS->1 ()\r\n", "VIDEO: #01 IN      25 - 1.00 ()\r\n",
                             "VIDEO: #01 OUT     75 - 3.00 - POS=", "VIDEO: STOP recording with 25.0 frames per sec ()\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    const std::string hexley = hexleyLog(station);
    const size_t played = hexley.find("m_lib.playFilePlaySequence(1.000=");
    ASSERT_NE(played, std::string::npos);
    EXPECT_NE(hexley.substr(played, hexley.find('\n', played) - played).find(" rc=0"), std::string::npos)
        << "the played sequence was refused\n"
        << hexley;
}
