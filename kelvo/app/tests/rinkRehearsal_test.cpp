// A rink rehearsal: the test plays the calculation server; one expert station and three judge
// stations run as processes of their own, each in a working directory of its own, linked by
// explicit loopback addresses: the expert's link to the calculation server on the port the test
// listens on, the judges' links to the port the expert's judges' hub serves on. Every station's
// layout has the screen controller as its root, so the stations speak as on the ice: the judges
// announce their numbers when their link comes up, enter marks by touching the component rows,
// and show what comes back; the expert station relays between the judges and the server.
// The stations are touched through the client's test build and read back from what they print
// and log; the expert station and the first judge show their windows on X servers of the test's
// own, whose screens the test reads as the officials would.

#include "kelvo/app/tests/peerServer.h"
#include "kelvo/app/tests/rinkStation.h"
#include "kelvo/app/tests/virtualDisplay.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using vtest::RinkStation;

namespace {

// Five processes under the sanitizers share the machine: starting one takes seconds.
constexpr std::chrono::milliseconds kStationDeadline{90000};

constexpr int kJudges = 3;

// The expert station: the controller as an expert, its link to the calculation server, the
// judges' hub, which serves the service "rink" on a port it chooses and keeps in
// "Kelvo_Port.ini", and the operator's button that serves it. The hub's broker listens on a port
// of the system's choice and reaches no other station: the stations find each other by their
// addresses alone. Once a participant is on, the expert's own panel shows the judges and the
// elements.
std::string expertLayout(int calcPort)
{
    const std::string port = std::to_string(calcPort);
    return "<uiScoreBase name=\"root\" type=\"expert\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"calc_link\" type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" + port +
           "\" log=\"4\" />\n"
           "  <ZAVCommMapper name=\"hub\" type=\"judge\" index=\"0\" judges=\"3\" log=\"2\" q7=\"rink\" q7port=\"0\""
           " q7broadcast=\"127.0.0.1\" q7source=\"127.0.0.1\" bindip=\"127.0.0.1\" rink=\"0\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    <uiButton name=\"serve\" x=\"0.05\" y=\"0.05\" width=\"0.25\" height=\"0.15\" color=\"0x2E6EB4\""
           " text=\"Serve the rink\" cmd=\"zav_expert_comm rink\" />\n"
           "    <uiCommInfo type=\"judges\" x=\"0.05\" y=\"0.3\" width=\"0.9\" height=\"0.2\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "  <uiPanel name=\"Expert\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
           "    <uiCommInfo type=\"judges\" x=\"0.05\" y=\"0.05\" width=\"0.9\" height=\"0.15\" color=\"0x000000\" />\n"
           "    <uiScoreElements name=\"elements\" x=\"0.05\" y=\"0.25\" width=\"0.5\" height=\"0.7\" rows=\"6\""
           " cols=\"3\" color=\"0x303840\" textcolor=\"0xF0F0F0\" />\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

// A judge station: the controller as judge `number`, its link to the expert's hub, a waiting
// panel, and the judge's panel that a participant brings up: the elements, two component rows
// with their marks, and the state of the judge's marks.
std::string judgeLayout(int number, int hubPort)
{
    return "<uiScoreBase name=\"root\" type=\"judge" + std::to_string(number) + "\">\n"
           "  <KelvoLog />\n"
           "  <ZAVCommClient name=\"expert_link\" type=\"expert\" index=\"0\" ip=\"127.0.0.1\" port=\"" +
           std::to_string(hubPort) + "\" log=\"4\" />\n"
           "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x402A58\">\n"
           "    <uiCommInfo type=\"links\" x=\"0.05\" y=\"0.3\" width=\"0.9\" height=\"0.2\" color=\"0x000000\" />\n"
           "  </uiPanel>\n"
           "  <uiPanel name=\"Judge\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x203848\">\n"
           "    <uiScoreElements name=\"elements\" x=\"0.02\" y=\"0.02\" width=\"0.3\" height=\"0.6\" rows=\"6\""
           " cols=\"2\" color=\"0x303840\" textcolor=\"0xF0F0F0\" />\n"
           "    <uiScoreComponentButton name=\"skills_mark\" mark=\"1\" text=\"Skating|Skills\" x=\"0.35\" y=\"0.02\""
           " width=\"0.18\" height=\"0.22\" textcolor=\"0xE0E0E0\" />\n"
           "    <uiScoreComponentButton name=\"composition_mark\" mark=\"2\" text=\"Composition\" x=\"0.55\""
           " y=\"0.02\" width=\"0.18\" height=\"0.22\" textcolor=\"0xE0E0E0\" />\n"
           "    <uiScoreButton name=\"marks_state\" type=\"zav_send_marks\" x=\"0.77\" y=\"0.02\" width=\"0.2\""
           " height=\"0.22\" />\n"
           "    <uiScoreComponent name=\"skills\" mark=\"1\" text=\"Skating Skills\" x=\"0.35\" y=\"0.27\""
           " width=\"0.63\" height=\"0.35\" color=\"0x283848\" textcolor=\"0xC0D0E0\">Edges\nSpeed</uiScoreComponent>\n"
           "    <uiScoreComponent name=\"composition\" mark=\"2\" text=\"Composition\" x=\"0.35\" y=\"0.64\""
           " width=\"0.63\" height=\"0.35\" color=\"0x283848\" textcolor=\"0xC0D0E0\">Pattern\nPhrasing</uiScoreComponent>\n"
           "  </uiPanel>\n"
           "</uiScoreBase>\n";
}

// Where a component row's keys lie, as fractions of the row: the whole numbers in its lowest
// sixth, thirteen columns wide each; the quarters above them.
struct Key {
    double fx;
    double fy;
};

Key wholeKey(int n)
{
    return Key{(n + 1) / 13.0 + 1 / 30.0, 1 - 1 / 12.0};
}

Key quarterKey(int quarter)
{
    static const double columns[] = {7.0, 8.5, 10.0};
    return Key{columns[quarter - 1] / 13 + 1 / 24.0, 1 - 2 / 6.0};
}

std::string judgeNumber(int number)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

// A mark as the controller sends it: the value padded with blanks to five characters.
std::string padded(std::string value)
{
    value.resize(value.size() < 5 ? 5 : value.size(), ' ');
    return value;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A line of a station's message log: the sender's label right-aligned in eight characters.
std::string logged(const std::string& label, const std::string& line)
{
    return std::string(label.size() < 8 ? 8 - label.size() : 0, ' ') + label + " - " + line + "\r\n";
}

// What the receive handler prints for a line from the expert station.
std::string fromExpert(const std::string& line)
{
    return "msg [expert  0] " + line + "\n";
}

// The panels' colours in the layouts: the expert's panels share one.
constexpr uint32_t kExpertPanel = 0x1E3250;
constexpr uint32_t kWaitingPanel = 0x402A58;
constexpr uint32_t kJudgePanel = 0x203848;
// A judge's tile on the expert's connection display while the judge's link is up.
constexpr uint32_t kJudgeUp = 0x00F000;

// A box of the screen, in pixels.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    size_t area() const { return static_cast<size_t>(width()) * static_cast<size_t>(height()); }
};

// A station's screen as its official sees it. The panel shown fills the window's client area,
// so the box of the panel's colour is that area, and the layout's fractions place the objects
// in it.
class StationScreen {
public:
    StationScreen(const vtest::VirtualDisplay::Picture& picture, uint32_t panel) : _picture(picture)
    {
        _client = Box{picture.width, picture.height, -1, -1};
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t c = picture.at(x, y);
                if (c == kWaitingPanel)
                    ++_waiting;
                if (c != panel)
                    continue;
                ++_panel;
                _client.left = std::min(_client.left, x);
                _client.top = std::min(_client.top, y);
                _client.right = std::max(_client.right, x + 1);
                _client.bottom = std::max(_client.bottom, y + 1);
            }
    }

    // The panel is up over most of the screen, and a judge's waiting panel is not shown.
    bool panelShown() const
    {
        return _waiting == 0 && _panel > 10000 && _client.width() > _picture.width / 2 &&
               _client.height() > _picture.height / 2;
    }

    // The part of the client area at those fractions, less a margin of a tenth each side so
    // that frames and rounding stay out.
    Box inner(double fx, double fy, double fw, double fh) const
    {
        const double w = _client.width();
        const double h = _client.height();
        return Box{_client.left + static_cast<int>((fx + fw / 10) * w),
                   _client.top + static_cast<int>((fy + fh / 10) * h),
                   _client.left + static_cast<int>((fx + fw * 9 / 10) * w),
                   _client.top + static_cast<int>((fy + fh * 9 / 10) * h)};
    }

    // Pixels of the box in which writing shows: dark ones.
    size_t dark(const Box& b) const
    {
        return count(b, [](uint32_t c) { return red(c) < 70 && green(c) < 70 && blue(c) < 70; });
    }
    // Pixels of the box that are plainly green.
    size_t greenish(const Box& b) const
    {
        return count(b, [](uint32_t c) { return green(c) > 150 && red(c) < 110 && blue(c) < 110; });
    }
    // Pixels of the box of exactly that colour.
    size_t exactly(const Box& b, uint32_t colour) const
    {
        return count(b, [colour](uint32_t c) { return c == colour; });
    }

private:
    static int red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
    static int green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
    static int blue(uint32_t c) { return static_cast<int>(c & 0xFF); }

    template <typename Test>
    size_t count(const Box& b, Test test) const
    {
        size_t n = 0;
        for (int y = std::max(b.top, 0); y < std::min(b.bottom, _picture.height); ++y)
            for (int x = std::max(b.left, 0); x < std::min(b.right, _picture.width); ++x)
                n += test(_picture.at(x, y)) ? 1 : 0;
        return n;
    }

    const vtest::VirtualDisplay::Picture& _picture;
    Box _client;
    size_t _waiting = 0;
    size_t _panel = 0;
};

// On the judge's panel: the value boxes of the two component buttons (the lower two fifths of
// the button, less a fifth each side) and the button of the judge's marks.
Box skillsValue(const StationScreen& s)
{
    return s.inner(0.35 + 0.18 / 5, 0.02 + 0.22 * 0.6, 0.18 * 3 / 5, 0.22 * 0.4);
}

Box compositionValue(const StationScreen& s)
{
    return s.inner(0.55 + 0.18 / 5, 0.02 + 0.22 * 0.6, 0.18 * 3 / 5, 0.22 * 0.4);
}

Box marksState(const StationScreen& s)
{
    return s.inner(0.77, 0.02, 0.2, 0.22);
}

// On the expert's waiting panel: the upper half of judge n's tile. The connection display of
// the judges has room for thirteen, one column each from the left.
Box judgeTile(const StationScreen& s, int n)
{
    return s.inner(0.05 + 0.9 * (n - 1) / 13, 0.3, 0.9 / 13, 0.1);
}

class RinkRehearsal : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calc.listening());
        ASSERT_TRUE(expertScreen.ready() && judgeScreen.ready()) << "Xvfb could not be started";
        expert.showOn(expertScreen.name());
        for (int i = 0; i < kJudges; ++i)
            judges[i] = std::make_unique<RinkStation>("judge" + std::to_string(i + 1));
        judges[0]->showOn(judgeScreen.name());
    }

    // Waits until the first judge's screen shows its panel and what `shows` looks for; the last
    // picture is described in `seen` for the failure message.
    bool firstJudgeShows(const std::function<bool(const StationScreen&)>& shows, std::string& seen)
    {
        return waitLong([&] {
            const std::optional<vtest::VirtualDisplay::Picture> picture = judgeScreen.capture();
            if (!picture)
                return false;
            const StationScreen s(*picture, kJudgePanel);
            seen = "judge's panel " + std::string(s.panelShown() ? "up" : "not up") +
                   "; dark pixels in the skills mark " + std::to_string(s.dark(skillsValue(s))) +
                   ", in the composition mark " + std::to_string(s.dark(compositionValue(s))) +
                   "; green pixels in the marks' button " + std::to_string(s.greenish(marksState(s))) + " of " +
                   std::to_string(marksState(s).area());
            return s.panelShown() && shows(s);
        });
    }

    // The expert's screen shows every judge's link up: the hub knows each judge by its number
    // and can reach it.
    void expertSeesTheJudges()
    {
        std::string seen;
        ASSERT_TRUE(waitLong([&] {
            const std::optional<vtest::VirtualDisplay::Picture> picture = expertScreen.capture();
            if (!picture)
                return false;
            const StationScreen s(*picture, kExpertPanel);
            seen = "expert's panel " + std::string(s.panelShown() ? "up" : "not up") + "; judges up:";
            bool all = s.panelShown();
            for (int n = 1; n <= kJudges; ++n) {
                const Box tile = judgeTile(s, n);
                const bool up = s.exactly(tile, kJudgeUp) > tile.area() / 2;
                seen += up ? " yes" : " no";
                all = all && up;
            }
            return all;
        })) << seen;
    }

    static bool waitLong(const std::function<bool()>& condition)
    {
        return vtest::waitFor(condition, kStationDeadline);
    }

    // Starts the expert station; its link reaches the calculation server for the n-th time.
    void startExpert(int connection)
    {
        ASSERT_TRUE(expert.start());
        ASSERT_TRUE(waitLong([&] { return calc.accepted() >= connection || !expert.running(); }));
        ASSERT_TRUE(expert.running()) << expert.file("stderr.txt");
        ASSERT_TRUE(waitLong([&] { return calc.connections() == 1; }));
    }

    // The operator serves the rink; the hub keeps its port in the station's settings.
    int serve()
    {
        int port = 0;
        EXPECT_TRUE(expert.touch("serve"));
        EXPECT_TRUE(waitLong([&] { return (port = vtest::portInSettings(expert.directory(), "rink")) > 0; }))
            << expert.output();
        return port;
    }

    // Every judge's link reaches the hub for the n-th time.
    void judgesConnect(size_t connection)
    {
        for (auto& judge : judges)
            ASSERT_TRUE(waitLong([&] { return judge->outputCount("Client connected:") >= connection || !judge->running(); }))
                << judge->name() << "\n" << judge->output();
        for (auto& judge : judges)
            ASSERT_TRUE(judge->running()) << judge->name() << "\n" << judge->file("stderr.txt");
    }

    // The server sends a line to the expert station, which relays it to every judge.
    void serverSends(const std::string& line, const std::string& judgesSee)
    {
        ASSERT_TRUE(calc.write(line + "\r\n"));
        for (auto& judge : judges)
            ASSERT_TRUE(waitLong([&] { return judge->output().find(fromExpert(judgesSee)) != std::string::npos; }))
                << judge->name() << " never got " << judgesSee << "\n" << judge->output();
    }

    // Judge `number` touches a key of a component row; the server receives the mark from the
    // expert station under the judge's number, and the judge's own mark comes back to it.
    void judgeTouches(int number, const std::string& row, int mark, Key key, const std::string& value)
    {
        RinkStation& judge = *judges[number - 1];
        const std::string sent = "M" + judgeNumber(number) + judgeNumber(mark) + padded(value);
        const size_t before = occurrences(calc.received(), sent + "\r\n");
        ASSERT_TRUE(judge.touch(row, key.fx, key.fy));
        ASSERT_TRUE(waitLong([&] { return occurrences(calc.received(), sent + "\r\n") > before; }))
            << judge.name() << " sent no " << sent << "\nserver got:\n" << calc.received() << "\n" << judge.output();
        const std::string back = "M" + judgeNumber(mark) + padded(value);
        EXPECT_TRUE(waitLong([&] { return judge.output().find(fromExpert(back)) != std::string::npos; }))
            << judge.name() << "\n" << judge.output();
    }

    vtest::PeerServer calc;
    vtest::VirtualDisplay expertScreen{1024, 768};
    vtest::VirtualDisplay judgeScreen{1024, 768};
    RinkStation expert{"expert"};
    std::array<std::unique_ptr<RinkStation>, kJudges> judges;
};

} // namespace

TEST_F(RinkRehearsal, StationsLinkUpAndJudgesReconnectToARestartedExpert)
{
    ASSERT_TRUE(expert.setLayout(expertLayout(calc.port())));
    ASSERT_NO_FATAL_FAILURE(startExpert(1));
    const int hubPort = serve();
    ASSERT_GT(hubPort, 0);

    for (int i = 0; i < kJudges; ++i) {
        ASSERT_TRUE(judges[i]->setLayout(judgeLayout(i + 1, hubPort)));
        ASSERT_TRUE(judges[i]->start());
    }
    ASSERT_NO_FATAL_FAILURE(judgesConnect(1));

    // The judges announced their numbers when their links came up; the operator sees them.
    ASSERT_NO_FATAL_FAILURE(expertSeesTheJudges());

    // The server opens the event, the category, the segment, its participants, the first of
    // them, and the elements the technical panel called; the judges see the elements without
    // their levels.
    ASSERT_NO_FATAL_FAILURE(serverSends("NTRink rehearsal", "NTRink rehearsal"));
    ASSERT_NO_FATAL_FAILURE(serverSends("CSFSLadies", "CSFSLadies"));
    ASSERT_NO_FATAL_FAILURE(serverSends("TSLadies Short Program", "TSLadies Short Program"));
    ASSERT_NO_FATAL_FAILURE(serverSends("P01Anna Example                  GER", "P01Anna Example                  GER"));
    ASSERT_NO_FATAL_FAILURE(serverSends("P02Berit Sample                  SWE", "P02Berit Sample                  SWE"));
    ASSERT_NO_FATAL_FAILURE(serverSends("PC01", "PC01"));
    std::string seen;
    EXPECT_TRUE(firstJudgeShows([](const StationScreen& s) {
        return s.dark(skillsValue(s)) == 0 && s.dark(compositionValue(s)) == 0 && s.greenish(marksState(s)) == 0;
    }, seen)) << "the participant brings up the judge's panel with empty marks: " << seen;
    ASSERT_NO_FATAL_FAILURE(serverSends("E013Lz+3T", "E013Lz+3T"));
    ASSERT_NO_FATAL_FAILURE(serverSends("E02CCoSp4", "E02CCoSp"));

    // Every judge marks the skating skills: a whole number and a quarter, each touch a mark of
    // its own on the way to the server.
    for (int n = 1; n <= kJudges; ++n) {
        const std::string whole = std::to_string(5 + n) + ".00";
        const std::string quarter = std::to_string(5 + n) + (n == 1 ? ".25" : n == 2 ? ".50" : ".75");
        ASSERT_NO_FATAL_FAILURE(judgeTouches(n, "skills", 1, wholeKey(5 + n), whole));
        ASSERT_NO_FATAL_FAILURE(judgeTouches(n, "skills", 1, quarterKey(n), quarter));
        EXPECT_NE(judges[n - 1]->file("Kelvo.logx").find("zav_component_changed (1," + quarter + ")\r\n"),
                  std::string::npos)
            << judges[n - 1]->file("Kelvo.logx");
    }

    // Each judge's mark came back to that judge alone.
    for (int n = 1; n <= kJudges; ++n) {
        for (int other = 1; other <= kJudges; ++other) {
            const std::string quarter = std::to_string(5 + other) + (other == 1 ? ".25" : other == 2 ? ".50" : ".75");
            if (other == n)
                continue;
            EXPECT_EQ(judges[n - 1]->output().find(fromExpert("M01" + padded(quarter))), std::string::npos)
                    << judges[n - 1]->name() << " got judge " << other << "'s mark";
        }
    }

    // The first judge's screen shows the skills mark that came back, and no composition mark.
    EXPECT_TRUE(firstJudgeShows([](const StationScreen& s) {
        return s.dark(skillsValue(s)) > 20 && s.dark(compositionValue(s)) == 0;
    }, seen)) << seen;

    // The server accepts each judge's marks; only that judge hears of it.
    for (int n = 1; n <= kJudges; ++n)
        ASSERT_TRUE(calc.write("F" + judgeNumber(n) + "1\r\n"));
    for (int n = 1; n <= kJudges; ++n) {
        RinkStation& judge = *judges[n - 1];
        const std::string accepted = "F" + judgeNumber(n) + "1";
        EXPECT_TRUE(waitLong([&] { return judge.messageLog().find(logged("expert", accepted)) != std::string::npos; }))
            << judge.name() << "\n" << judge.messageLog();
        EXPECT_NE(judge.file("Kelvo.logx").find("zav_message_raw (expert,0," + accepted + ")\r\n"), std::string::npos)
            << judge.file("Kelvo.logx");
    }
    // The first judge sees its marks accepted.
    EXPECT_TRUE(firstJudgeShows([](const StationScreen& s) {
        return s.greenish(marksState(s)) > marksState(s).area() / 2;
    }, seen)) << seen;
    // No judge heard another's.
    for (int n = 1; n <= kJudges; ++n) {
        for (int other = 1; other <= kJudges; ++other) {
            if (other == n)
                continue;
            EXPECT_EQ(judges[n - 1]->output().find(fromExpert("F" + judgeNumber(other) + "1")), std::string::npos)
                << judges[n - 1]->name() << " heard judge " << other << "'s acceptance";
        }
    }

    // The expert station loses its power; every judge notices.
    expert.kill();
    for (auto& judge : judges)
        EXPECT_TRUE(waitLong([&] { return judge->outputCount("Client disconnected:") >= 1; }))
            << judge->name() << "\n" << judge->output();

    // Started again in its directory and given its service again, it serves on the port it kept,
    // and the judges' links find it by themselves and announce their numbers again. A judge's
    // link may count a connection that the dying station's port still took: only the expert's
    // screen tells that the judges are back.
    ASSERT_NO_FATAL_FAILURE(startExpert(2));
    EXPECT_EQ(serve(), hubPort);
    ASSERT_NO_FATAL_FAILURE(judgesConnect(2));
    ASSERT_NO_FATAL_FAILURE(expertSeesTheJudges());

    // The judges go on with the composition; their marks reach the server under their numbers
    // again, and come back to each of them alone.
    for (int n = 1; n <= kJudges; ++n)
        ASSERT_NO_FATAL_FAILURE(judgeTouches(n, "composition", 2, wholeKey(4 + n), std::to_string(4 + n) + ".00"));

    EXPECT_TRUE(firstJudgeShows([](const StationScreen& s) { return s.dark(compositionValue(s)) > 20; }, seen)) << seen;

    // The server moves on to the next participant: the judges' marks are cleared for her, and
    // their marks wait to be sent again.
    ASSERT_NO_FATAL_FAILURE(serverSends("PC02", "PC02"));
    EXPECT_TRUE(firstJudgeShows([](const StationScreen& s) {
        return s.dark(skillsValue(s)) == 0 && s.dark(compositionValue(s)) == 0 && s.greenish(marksState(s)) == 0;
    }, seen)) << seen;
}
