#include "kelvo/replay/OxbelCore2.h"

#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/tests/screenInput.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/uiWidget.h"
#include "kelvo/replay/tests/commandOf.h"
#include "kelvo/replay/tests/fakeHost.h"
#include "kelvo/replay/tests/fakeReplayClock.h"
#include "kelvo/replay/tests/hostRoot.h"
#include "kelvo/replay/tests/layoutReader.h"
#include "kelvo/scoring/tests/recorder.h"
#include "platform/user/capture.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

using vtest::FakeHost;
using vtest::HostRoot;

namespace {

using Lines = std::vector<std::string>;

// What a host receives the moment it connects to an object that was told nothing yet.
constexpr size_t kFirstLines = 4;

class HostObject : public testing::Test {
protected:
    HostObject()
    {
        if (!uiFindClass(u"OxbelCore2")) {
            kelvoUseClassTable();
            uiRegisterClasses();
        }
        root = std::make_unique<HostRoot>();
        root->setGeometry(100, 100, 640, 480);
        root->show();
        uiSetMainWindow(root->winId());
        vtest::pumpScreenUntil([this] { return IsWindowVisible(root->winId()) != FALSE; });
    }
    ~HostObject() override
    {
        // What is still queued runs while its targets are there; the objects end while the main
        // window still takes what their threads report, and what they posted last runs too.
        vtest::pumpScreen();
        root->endChildren();
        vtest::pumpScreen();
        uiSetMainWindow(nullptr);
        root.reset();
    }

    // The object as the layout reader makes it, on a port of the system's choice unless the
    // attributes name one.
    OxbelCore2* make(const std::u16string& attributes, const char16_t* element = u"OxbelCore2")
    {
        return vtest::readElement<OxbelCore2>(element, root.get(), (u"port=\"0\" " + attributes).c_str());
    }

    // The object's host: the test, connected, past the lines it receives on connecting.
    std::unique_ptr<FakeHost> connect(OxbelCore2& object)
    {
        auto host = std::make_unique<FakeHost>(object.manager().linkPort());
        EXPECT_TRUE(host->waitLines(kFirstLines));
        EXPECT_TRUE(vtest::waitFor([&] { return object.manager().hostConnected(); }));
        seen = kFirstLines;
        return host;
    }

    // The controller gives the tree a command.
    void give(const std::vector<const char16_t*>& words)
    {
        uiCmd cmd = vtest::commandOf(words);
        root->uiObject::command(&cmd);
    }

    // The lines the host received after what it had, once `n` have come.
    Lines next(FakeHost& host, size_t n)
    {
        const size_t before = seen;
        host.waitLines(before + n);
        seen = host.lines().size();
        return host.linesAfter(before);
    }

    bool pumpUntil(const std::function<bool()>& condition) { return vtest::pumpScreenUntil(condition); }

    // A command of the controller and the lines the host receives for it.
    struct Row {
        const char* name;
        std::vector<const char16_t*> command;
        Lines lines;
    };
    void expectRows(FakeHost& host, std::initializer_list<Row> rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            give(row.command);
            EXPECT_EQ(next(host, row.lines.size()), row.lines);
        }
    }

    std::unique_ptr<HostRoot> root;
    size_t seen = 0;
};

TEST_F(HostObject, OxbelCoreIsTheHostObjectWithoutTheCamerasSettings)
{
    OxbelCore2* object = make(u"", u"OxbelCore");
    ASSERT_NE(object, nullptr) << "no rtsp.ini here when the rows were registered";
    EXPECT_EQ(std::u16string(object->className()), u"OxbelCore2");
    EXPECT_TRUE(object->isA(u"OxbelCore2"));
    EXPECT_FALSE(object->isA(u"OxbelCore"));
    EXPECT_NE(make(u""), nullptr);
}

// The layout reader makes the object first and gives it its attributes after: the link listens
// on the port the layout names once the element is read, and on no other before.
TEST_F(HostObject, TheLinkListensOnTheLayoutsPortOnceTheElementIsRead)
{
    uiObject* made = uiCreateObject(u"OxbelCore2", root.get(), u"");
    auto* object = dynamic_cast<OxbelCore2*>(made);
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->manager().opened()) << "bound before the layout named its port";
    object->setAttr(u"port", u"0");
    object->update(uiUpdate(u"builded"));
    const uint16_t port = object->manager().linkPort();
    EXPECT_NE(port, 0);
    EXPECT_NE(port, VideoReplayManager::defaultPort) << "the system's choice";
    auto host = connect(*object);
    EXPECT_EQ(host->lines().front().rfind("window_geometry;", 0), 0u);
    object->update(uiUpdate());
    EXPECT_EQ(object->manager().linkPort(), port) << "a later update keeps the port";
}

TEST_F(HostObject, ElementPointsBecomeTheReplayedRange)
{
    OxbelCore2* object = make(u"");
    auto host = connect(*object);
    give({u"zav_message", u"XN", u"25"});
    give({u"zav_message", u"XI", u"03", u"250"});
    give({u"zav_message", u"XO", u"03", u"300"});
    EXPECT_DOUBLE_EQ(object->inPoint(3), 10.0);
    EXPECT_DOUBLE_EQ(object->outPoint(3), 12.0);

    give({u"video_play", u"3"});
    EXPECT_EQ(next(*host, 1), Lines{"play;;10.000;12.000"}) << "no recording yet: no file";
    EXPECT_TRUE(root->hasReached(u"video_replay"));
    give({u"video_play", u"25"});
    EXPECT_EQ(next(*host, 1), Lines{"play;;10.000;12.000"}) << "the current element stays";
    EXPECT_EQ(object->currentElement(), 3);

    // A participant's recording: its path names the file, and no element is current.
    give({u"info", u"zav_participant_path", u"Rink Cup/Ladies/Competitor07"});
    give({u"zav_message", u"XR"});
    EXPECT_EQ(next(*host, 1), Lines{"record;Rink Cup/Ladies/Competitor07.mpg"});
    EXPECT_TRUE(root->hasReached(u"video_record"));
    give({u"video_play", u"0"});
    EXPECT_EQ(next(*host, 1), Lines{"play;Rink Cup/Ladies/Competitor07.mpg;0.000;0.000"});

    // A point before the frame rate divides by the rate in force; one out of range is not kept.
    give({u"zav_message", u"XI", u"21", u"50"});
    EXPECT_DOUBLE_EQ(object->inPoint(21), 0.0);
    give({u"zav_message", u"XS"});
    EXPECT_EQ(next(*host, 1), Lines{"stopRecord"});
    give({u"video_play", u"3"});
    EXPECT_EQ(next(*host, 1), Lines{"play;Rink Cup/Ladies/Competitor07.mpg;10.000;12.000"});
}

TEST_F(HostObject, CommandsAndMessagesBecomeLinkLines)
{
    OxbelCore2* object = make(u"");
    auto host = connect(*object);
    expectRows(*host, {
        {"a step back of two frames", {u"video_seek", u"-2"}, {"step;-0.080"}},
        {"a step forward", {u"video_seek", u"1"}, {"step;0.040"}},
        {"pause", {u"video_pause"}, {"pause"}},
        {"half speed", {u"video_set_speed", u"0.5"}, {"speed;0.500"}},
        {"stop: recording and replay", {u"video_stop"}, {"stopRecord", "live"}},
        {"to the start without an element", {u"video_to_start"}, {"seek;0.000"}},
        {"record by hand", {u"video_startrecord"}, {"record;test.mpeg"}},
        {"stop recording by hand", {u"video_stoprecord"}, {"stopRecord"}},
        {"focus", {u"focus", u"1"}, {"window_focus;1"}},
        {"the cutter's offset at 30 frames a second", {u"zav_message", u"XD", u"01", u"50"}, {"offset;1.667"}},
        {"a start reference", {u"zav_message", u"QR", u"12.5"}, {"start;12.500"}},
        {"a new participant", {u"info", u"zav_participant", u"Anna Example", u"GER"}, {"live", "window_message"}},
    });
    // The hand-made stop reaches the server too.
    EXPECT_TRUE(root->hasReached(u"zav_message_send|!calc||XS"));
}

TEST_F(HostObject, TheMessageBandFollowsThePanel)
{
    OxbelCore2* quiet = make(u"messages=\"0\"");
    auto quietHost = connect(*quiet);
    give({u"zav_message", u"YH"});
    give({u"video_pause"});
    EXPECT_EQ(next(*quietHost, 1), Lines{"pause"}) << "without \"messages\" no band";

    OxbelCore2* object = make(u"messages=\"1\"");
    auto host = connect(*object);
    expectRows(*host, {
        {"hurry", {u"zav_message", u"YH"}, {"window_message;HURRY UP!"}},
        {"locked", {u"zav_message", u"YM", u"Judges panel is locked."}, {"window_message;Judges panel is locked.;HURRY UP!"}},
        {"locked again, kept once", {u"zav_message", u"YM", u"Judges panel is locked."},
         {"window_message;Judges panel is locked.;HURRY UP!"}},
        {"unlocked", {u"zav_message", u"YM", u"Judges panel is unlocked."}, {"window_message;HURRY UP!"}},
        {"authorised", {u"info", u"zav_expert_authorize", u"1"}, {"window_message;Elements authorized;HURRY UP!"}},
        {"marks sent", {u"info", u"zav_send_marks", u"1"}, {"window_message;Elements authorized"}},
        {"authorisation taken back", {u"info", u"zav_expert_authorize", u"0"}, {"window_message"}},
    });
}

TEST_F(HostObject, PositionReportsBecomeTheTimeDisplay)
{
    OxbelCore2* object = make(u"");
    auto host = connect(*object);
    ASSERT_TRUE(host->send("pos;65.430;0.50000;60.000;70.000"));
    EXPECT_TRUE(pumpUntil([&] { return root->hasReached(u"info|video_time| 01:05.43|0.50000|65430"); }));

    ASSERT_TRUE(host->send("pos;70.000;1.00000;60.000;70.000"));
    ASSERT_TRUE(pumpUntil([&] { return root->hasReached(u"info|video_time| 01:10.00|"); }));
    give({u"video_time_zero"});
    EXPECT_DOUBLE_EQ(object->timeZero(), 70.0);
    ASSERT_TRUE(host->send("pos;65.430;0.50000;60.000;70.000"));
    EXPECT_TRUE(pumpUntil([&] { return root->hasReached(u"info|video_time|-00:04.57|0.50000|65430"); }));

    // A replay starts its display at zero again.
    give({u"video_play", u"1"});
    EXPECT_DOUBLE_EQ(object->timeZero(), 0.0);

    ASSERT_TRUE(host->send("key;1;2;3"));
    EXPECT_TRUE(pumpUntil([&] { return root->hasReached(u"key|1|2|3"); }));
    ASSERT_TRUE(host->send("alive"));
    ASSERT_TRUE(host->send("playing;x.mpg;1.000;3.000"));
    EXPECT_TRUE(pumpUntil([&] { return root->hasReached(u"info|video|playing;x.mpg;1.000;3.000"); }));
    for (const std::u16string& r : root->reached())
        EXPECT_EQ(r.find(u"alive"), std::u16string::npos) << "nothing for \"alive\"";
    // The link's states reach the tree too.
    EXPECT_TRUE(root->hasReached(u"info|Pellam|connected"));
}

TEST_F(HostObject, TheWindowTakesItsAttributesAndTellsTheHost)
{
    OxbelCore2* object = make(u"uix=\"10\" uiy=\"20\" uiwidth=\"0\" uiheight=\"-3\"");
    auto host = connect(*object);
    EXPECT_EQ(object->vwin::vWidget::width(), 1) << "a width of 0 is one pixel";
    EXPECT_EQ(object->vwin::vWidget::height(), 1);

    object->setAttr(u"uiwidth", 320);
    object->setAttr(u"uiheight", 240);
    object->setAttr(u"uishow", 1);
    object->setAttr(u"control", 1);
    static_cast<uiObject*>(object)->update(uiUpdate());
    EXPECT_EQ(object->vwin::vWidget::width(), 320);
    EXPECT_TRUE(pumpUntil([&] { return object->vwin::vWidget::isVisible(); }));
    POINT origin{0, 0};
    ClientToScreen(object->winId(), &origin);
    const std::string geometry =
        "window_geometry;" + std::to_string(origin.x) + ";" + std::to_string(origin.y) + ";320;240";
    // The new size tells the host the window's place; then come the control state and the
    // visibility.
    Lines lines = next(*host, 3);
    while (!lines.empty() && lines.size() < 10 && lines.back() != "window_show;1") {
        const Lines more = next(*host, 1);
        if (more.empty())
            break;
        lines.insert(lines.end(), more.begin(), more.end());
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{geometry, "control;1", "window_show;1"}));

    static_cast<uiObject*>(object)->update(uiUpdate(u"moved"));
    EXPECT_EQ(next(*host, 1), Lines{geometry});
    object->setAttr(u"uishow", 0);
    static_cast<uiObject*>(object)->update(uiUpdate());
    EXPECT_EQ(next(*host, 1), Lines{"window_show;0"});
    EXPECT_TRUE(pumpUntil([&] { return !object->vwin::vWidget::isVisible(); }));
}

TEST_F(HostObject, NoVideoAndTheBandsWhereTheHostsWindowIsNot)
{
    OxbelCore2* object = make(u"uix=\"0\" uiy=\"0\" uiwidth=\"320\" uiheight=\"200\" uishow=\"1\" messages=\"1\"");
    give({u"zav_message", u"YH"});
    give({u"zav_message", u"YM", u"Judges panel is locked."});
    platform::Pixels shown;
    ASSERT_TRUE(pumpUntil([&] {
        shown = platform::captureWindow(object->winId()).value_or(platform::Pixels{});
        return shown.width == 320 && shown.height == 200 && shown.at(2, 162) == 0x00FF00;
    }));
    // Bands of a tenth each at the bottom, the newest first.
    EXPECT_EQ(shown.at(2, 162), 0x00FF00u) << "\"Judges panel is locked.\" on green";
    EXPECT_EQ(shown.at(2, 182), 0xFF0000u) << "\"HURRY UP!\" on red";
    EXPECT_EQ(shown.at(2, 2), 0x000000u);
    int text = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 100; x < 220; ++x)
            text += shown.at(x, y) != 0x000000u;
    EXPECT_GT(text, 20) << "\"NO VIDEO\" in the middle";
}

// The stand-in host of the tests plays Pellam in the working directory.
class HostObjectWithHost : public HostObject {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::symlink((vtest::programFolder() + "/vtesthost").c_str(), "Pellam"), 0);
    }
    // A stand-in that a failing test left running ends with it.
    ~HostObjectWithHost() override
    {
        std::istringstream in(vtest::readFile("host.txt"));
        for (std::string line; std::getline(in, line);)
            if (line.size() > 6 && line.compare(line.size() - 6, 6, " start") == 0)
                ::kill(static_cast<pid_t>(std::stol(line)), SIGKILL);
    }

    Lines noted(uint32_t pid, const std::string& what)
    {
        Lines out;
        std::istringstream in(vtest::readFile("host.txt"));
        const std::string prefix = std::to_string(pid) + " " + what + " ";
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    static bool holds(const Lines& lines, const Lines& wanted)
    {
        for (const std::string& w : wanted)
            if (std::find(lines.begin(), lines.end(), w) == lines.end())
                return false;
        return true;
    }
    static bool ended(uint32_t pid)
    {
        errno = 0;
        return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    }
};

TEST_F(HostObjectWithHost, TheHostStartsWithTheLayoutAndEndsWithTheClient)
{
    OxbelCore2* object = make(u"uix=\"10\" uiy=\"20\" uiwidth=\"320\" uiheight=\"240\" uishow=\"1\" control=\"1\"");
    static_cast<uiObject*>(root.get())->update(uiUpdate(u"completed"));
    EXPECT_EQ(GetParent(object->winId()), root->winId()) << "inside the layout's window";
    // Started once a host of an earlier run had its half second.
    EXPECT_TRUE(pumpUntil([&] { return root->hasReached(u"info|Pellam|started"); }));
    const uint32_t first = object->manager().hostProcessId();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(pumpUntil([&] { return noted(first, "port") == Lines{std::to_string(object->manager().linkPort())}; }));

    // Connected, the host learns where the window is, that it shows, the control and the band.
    POINT origin{0, 0};
    ClientToScreen(object->winId(), &origin);
    const Lines state = {"window_geometry;" + std::to_string(origin.x) + ";" + std::to_string(origin.y) + ";320;240",
                         "window_show;1", "control;1", "window_message"};
    EXPECT_TRUE(pumpUntil([&] { return holds(noted(first, "line"), state); })) << vtest::readFile("host.txt");
    EXPECT_TRUE(pumpUntil([&] { return root->hasReached(u"info|Pellam|connected"); }));

    // F7 ends the host, F8 starts a new one.
    give({u"keydown", u"F7"});
    EXPECT_TRUE(ended(first));
    EXPECT_TRUE(root->hasReached(u"info|Pellam|stopped"));
    give({u"keydown", u"F8"});
    const uint32_t second = object->manager().hostProcessId();
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_TRUE(pumpUntil([&] { return holds(noted(second, "line"), state); })) << vtest::readFile("host.txt");

    // The client's close stops the host's recording, then ends it. The link serves one host:
    // the test watches as the host once the started one has gone.
    ::kill(static_cast<pid_t>(second), SIGKILL);
    EXPECT_TRUE(pumpUntil([&] { return !object->manager().hostConnected(); }));
    FakeHost watcher(object->manager().linkPort());
    ASSERT_TRUE(watcher.waitLines(kFirstLines));
    object->close();
    EXPECT_TRUE(ended(second));
    ASSERT_TRUE(watcher.waitClosed());
    const Lines last = watcher.linesAfter(kFirstLines);
    EXPECT_EQ(last, (Lines{"stop", "done"}));
    const auto reached = root->reached();
    EXPECT_EQ(std::count(reached.begin(), reached.end(), u"info|Pellam|stopped||"), 2) << "F7, then the close";
}

// The layout completes and its window shows while a host of an earlier run may still connect: the
// replay clock stands still, so that half second lasts until the test moves it on. Should the
// completion wait for it, a thread of the test ends the half second after a generous bound, and
// the test fails instead of hanging.
class HostObjectInTheGrace : public HostObjectWithHost {
protected:
    // Completes the layout; false when the completion waited for the half second.
    bool complete()
    {
        std::atomic<bool> done{false};
        std::atomic<bool> rescued{false};
        std::thread rescue([&] {
            if (!vtest::waitFor([&] { return done.load(); })) {
                rescued = true;
                clock.advance(1000);
            }
        });
        static_cast<uiObject*>(root.get())->update(uiUpdate(u"completed"));
        done = true;
        rescue.join();
        return !rescued;
    }

    // The object's window shows its painting: black with "NO VIDEO" in the middle.
    static bool showsNoVideo(HWND window)
    {
        const std::optional<platform::Pixels> shown = platform::captureWindow(window);
        if (!IsWindowVisible(window) || !shown || shown->width != 320 || shown->height != 240 ||
            shown->at(2, 2) != 0x000000u)
            return false;
        int text = 0;
        for (int y = 100; y < 140; ++y)
            for (int x = 100; x < 220; ++x)
                text += shown->at(x, y) != 0x000000u;
        return text > 20;
    }

    vtest::FakeReplayClock clock;
};

TEST_F(HostObjectInTheGrace, AHostOfAnEarlierRunThatConnectsInTheHalfSecondIsTakenOver)
{
    OxbelCore2* object = make(u"uix=\"10\" uiy=\"20\" uiwidth=\"320\" uiheight=\"240\" uishow=\"1\"");
    ASSERT_TRUE(complete()) << "the layout's completion waited for a host of an earlier run";
    // The window shows while the half second runs; nothing has started and the tree has heard
    // nothing of the host yet.
    EXPECT_TRUE(pumpUntil([&] { return showsNoVideo(object->winId()); }));
    EXPECT_TRUE(object->manager().awaitsEarlierHost());
    EXPECT_EQ(object->manager().hostProcessId(), 0u);
    for (const std::u16string& r : root->reached())
        EXPECT_NE(r.rfind(u"info|Pellam", 0), 0u) << "nothing of the host yet";

    // The survivor connects: it is the host, as it would have been at the end of a wait.
    FakeHost survivor(object->manager().linkPort());
    ASSERT_TRUE(survivor.waitLines(kFirstLines));
    EXPECT_TRUE(pumpUntil([&] { return root->hasReached(u"info|Pellam|started"); }));
    POINT origin{0, 0};
    ClientToScreen(object->winId(), &origin);
    const std::string geometry =
        "window_geometry;" + std::to_string(origin.x) + ";" + std::to_string(origin.y) + ";320;240";
    const std::string parent =
        "window_parent;" + std::to_string(static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object->winId()))));
    ASSERT_TRUE(survivor.waitLines(kFirstLines + 4));
    EXPECT_EQ(survivor.linesAfter(kFirstLines), (Lines{parent, "control;0", "window_show;1", geometry}));
    EXPECT_EQ(object->manager().hostProcessId(), 0u) << "no second host";
    EXPECT_EQ(vtest::readFile("host.txt"), "");
    EXPECT_TRUE(root->hasReached(u"info|Pellam|connected"));
}

TEST_F(HostObjectInTheGrace, WithoutAHostOfAnEarlierRunTheHostStartsOnceTheHalfSecondIsOver)
{
    OxbelCore2* object = make(u"uix=\"10\" uiy=\"20\" uiwidth=\"320\" uiheight=\"240\" uishow=\"1\"");
    ASSERT_TRUE(complete()) << "the layout's completion waited for a host of an earlier run";
    EXPECT_TRUE(pumpUntil([&] { return showsNoVideo(object->winId()); }));
    EXPECT_EQ(object->manager().hostProcessId(), 0u);

    clock.advance(500);
    EXPECT_TRUE(pumpUntil([&] { return root->hasReached(u"info|Pellam|started"); }));
    const uint32_t host = object->manager().hostProcessId();
    ASSERT_NE(host, 0u);
    EXPECT_TRUE(pumpUntil([&] { return root->hasReached(u"info|Pellam|connected"); }));
    EXPECT_TRUE(pumpUntil([&] { return noted(host, "port") == Lines{std::to_string(object->manager().linkPort())}; }));
    object->close();
    EXPECT_TRUE(ended(host));
}

// The client closes before the half second is over: the host that waited is never started.
TEST_F(HostObjectInTheGrace, AStartThatWaitsEndsWithTheClient)
{
    OxbelCore2* object = make(u"uix=\"10\" uiy=\"20\" uiwidth=\"320\" uiheight=\"240\" uishow=\"1\"");
    ASSERT_TRUE(complete()) << "the layout's completion waited for a host of an earlier run";
    object->close();
    EXPECT_TRUE(root->hasReached(u"info|Pellam|stopped"));
    clock.advance(500);
    // A tick of the start's timer that was queued before the close.
    SendMessageW(object->winId(), WM_TIMER, 1, 0);
    vtest::pumpScreen();
    EXPECT_FALSE(root->hasReached(u"info|Pellam|started"));
    EXPECT_EQ(object->manager().hostProcessId(), 0u);
    EXPECT_EQ(vtest::readFile("host.txt"), "");
}

TEST_F(HostObjectWithHost, NothingStartsOutsideALayoutWindow)
{
    vtest::Recorder plain;
    auto* object = vtest::readAttributes(new OxbelCore2(&plain, u""), u"port=\"0\"");
    static_cast<uiObject*>(object)->update(uiUpdate(u"completed"));
    EXPECT_EQ(object->manager().hostProcessId(), 0u);
    EXPECT_TRUE(plain.commands.empty()) << "no word of the host";
    EXPECT_EQ(vtest::readFile("host.txt"), "");
}

} // namespace
