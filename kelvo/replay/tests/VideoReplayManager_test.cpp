#include "kelvo/replay/VideoReplayManager.h"

#include "kelvo/replay/tests/fakeHost.h"
#include "kelvo/replay/tests/fakeReplayClock.h"
#include "kelvo/replay/tests/standardOutput.h"
#include "tests/support/floodedLink.h"
#include "tests/support/programFolder.h"
#include "tests/support/tempDir.h"
#include "tests/support/touchPad.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using vtest::FakeHost;
using vtest::LinkEvents;

namespace {

using Lines = std::vector<std::string>;

// What a host receives the moment it connects to a manager that was told nothing yet.
const Lines kFirstLines = {"window_geometry;0;0;0;0", "window_show;0", "control;0", "window_message"};

// A manager on a port of the system's choice with the test connected as its host, past the lines
// a host receives on connecting.
class HostLink : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(manager.linkPort(), 0);
        ASSERT_TRUE(host.connected());
        ASSERT_TRUE(host.waitLines(kFirstLines.size()));
        ASSERT_TRUE(vtest::waitFor([&] { return manager.hostConnected(); }));
    }

    // The lines the host receives after what it had, once `n` have come.
    Lines next(size_t n)
    {
        const size_t before = seen;
        host.waitLines(before + n);
        seen = host.lines().size();
        return host.linesAfter(before);
    }

    VideoReplayManager manager{0};
    FakeHost host{manager.linkPort()};
    size_t seen = kFirstLines.size();
};

TEST_F(HostLink, MessageListIsSentNewestFirstAfterEveryChange)
{
    struct Row {
        const char* name;
        std::function<void(VideoReplayManager&)> steps;
        size_t lines;
        std::string last;
    };
    const Row rows[] = {
        {"newest first",
         [](VideoReplayManager& m) {
             m.addMessage(vcore::str(u"HURRY UP!"));
             m.addMessage(vcore::str(u"Elements authorized"));
         },
         2, "window_message;Elements authorized;HURRY UP!"},
        {"only the authorisation kept",
         [](VideoReplayManager& m) {
             m.addMessage(vcore::str(u"Elements authorized"));
             m.addMessage(vcore::str(u"HURRY UP!"));
             m.addMessage(vcore::str(u"Please check element 3"));
             m.keepAuthorized();
         },
         4, "window_message;Elements authorized"},
        {"the same text twice kept once, in front",
         [](VideoReplayManager& m) {
             m.addMessage(vcore::str(u"Judges panel is locked."));
             m.addMessage(vcore::str(u"HURRY UP!"));
             m.addMessage(vcore::str(u"judges panel is LOCKED."));
         },
         3, "window_message;judges panel is LOCKED.;HURRY UP!"},
        {"removed without regard to case",
         [](VideoReplayManager& m) {
             m.addMessage(vcore::str(u"Judges panel is locked."));
             m.removeMessage(u"JUDGES PANEL IS LOCKED.");
         },
         2, "window_message"},
        {"an empty entry adds only the separator",
         [](VideoReplayManager& m) {
             m.addMessage(vcore::str(u""));
             m.addMessage(vcore::str(u"HURRY UP!"));
         },
         2, "window_message;HURRY UP!;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        manager.clearMessages();
        ASSERT_EQ(next(1), Lines{"window_message"});
        row.steps(manager);
        const Lines sent = next(row.lines);
        ASSERT_EQ(sent.size(), row.lines);
        EXPECT_EQ(sent.back(), row.last);
    }
}

TEST_F(HostLink, SendersWriteTheLinkLines)
{
    struct Row {
        const char* name;
        std::function<void(VideoReplayManager&)> send;
        std::string line;
    };
    const Row rows[] = {
        {"play before any recording names no file", [](VideoReplayManager& m) { m.play(1.0, 2.5); },
         "play;;1.000;2.500"},
        {"record", [](VideoReplayManager& m) { m.record(vcore::str(u"Rink Cup/Competitor07.mpg")); },
         "record;Rink Cup/Competitor07.mpg"},
        {"play names the last recording", [](VideoReplayManager& m) { m.play(10.0, 12.0); },
         "play;Rink Cup/Competitor07.mpg;10.000;12.000"},
        {"stopRecord", [](VideoReplayManager& m) { m.stopRecord(); }, "stopRecord"},
        {"live", [](VideoReplayManager& m) { m.live(); }, "live"},
        {"pause", [](VideoReplayManager& m) { m.pause(); }, "pause"},
        {"speed", [](VideoReplayManager& m) { m.speed(0.5); }, "speed;0.500"},
        {"step", [](VideoReplayManager& m) { m.step(-0.08); }, "step;-0.080"},
        {"seek", [](VideoReplayManager& m) { m.seek(10.0); }, "seek;10.000"},
        {"control", [](VideoReplayManager& m) { m.control(true); }, "control;1"},
        {"offset", [](VideoReplayManager& m) { m.offset(2.2); }, "offset;2.200"},
        {"start", [](VideoReplayManager& m) { m.start(12.5); }, "start;12.500"},
        {"geometry", [](VideoReplayManager& m) { m.windowGeometry(-5, 20, 320, 240); },
         "window_geometry;-5;20;320;240"},
        {"show", [](VideoReplayManager& m) { m.windowShow(true); }, "window_show;1"},
        {"focus", [](VideoReplayManager& m) { m.windowFocus(false); }, "window_focus;0"},
        {"parent", [](VideoReplayManager& m) { m.windowParent(reinterpret_cast<HWND>(uintptr_t{0x10004})); },
         "window_parent;65540"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.send(manager);
        EXPECT_EQ(next(1), Lines{row.line});
    }
}

TEST(HostLinkConnection, AConnectingHostReceivesTheWindowTheControlAndTheMessages)
{
    VideoReplayManager manager(0);
    LinkEvents events(manager);
    // Told before any host is there: the lines are lost, the state is kept.
    manager.windowGeometry(10, 20, 320, 240);
    manager.windowShow(true);
    manager.control(true);
    manager.addMessage(vcore::str(u"Judges panel is locked."));
    manager.addMessage(vcore::str(u"HURRY UP!"));
    const Lines state = {"window_geometry;10;20;320;240", "window_show;1", "control;1",
                         "window_message;HURRY UP!;Judges panel is locked."};
    {
        FakeHost first(manager.linkPort());
        ASSERT_TRUE(first.waitLines(state.size()));
        EXPECT_EQ(first.lines(), state);
        ASSERT_TRUE(vtest::waitFor([&] { return events.countInfo("connected") == 1; }));
    }
    ASSERT_TRUE(vtest::waitFor([&] { return events.countInfo("disconnected!") == 1; }));
    EXPECT_FALSE(manager.hostConnected());

    // A host that connects again gets the state as it is by then.
    manager.windowShow(false);
    manager.removeMessage(u"HURRY UP!");
    FakeHost second(manager.linkPort());
    ASSERT_TRUE(second.waitLines(state.size()));
    EXPECT_EQ(second.lines(), (Lines{"window_geometry;10;20;320;240", "window_show;0", "control;1",
                                     "window_message;Judges panel is locked."}));
    EXPECT_TRUE(vtest::waitFor([&] { return events.countInfo("connected") == 2 && manager.hostConnected(); }));
    // Whoever hears of a connection or its end finds the link in that state already.
    const std::vector<std::pair<std::string, bool>> heard = {
        {"connected", true}, {"disconnected!", false}, {"connected", true}};
    EXPECT_EQ(events.infosWithLinkState(), heard);
}

// The station serves one host: a second connection is closed at once and hears nothing, and the
// first goes on; a host that has gone lets the next one in.
TEST(HostLinkConnection, ASecondHostIsRefusedWhileOneIsConnected)
{
    vtest::StandardOutput out;
    VideoReplayManager manager(0);
    LinkEvents events(manager);
    auto first = std::make_unique<FakeHost>(manager.linkPort());
    ASSERT_TRUE(first->waitLines(kFirstLines.size()));
    ASSERT_TRUE(vtest::waitFor([&] { return manager.hostConnected(); }));

    FakeHost second(manager.linkPort());
    EXPECT_TRUE(second.waitClosed()) << "the second host was let in";
    EXPECT_EQ(second.lines(), Lines{});
    EXPECT_NE(out.text().find("videoreplay: a second host (127.0.0.1:"), std::string::npos) << out.text();
    EXPECT_TRUE(manager.hostConnected());
    EXPECT_EQ(events.countInfo("connected"), 1u);
    EXPECT_EQ(events.countInfo("disconnected!"), 0u) << "the refusal is no loss of the host";
    // Whatever a refused host might still send is never heard.
    second.send("key;F7;0;0");

    manager.live();
    EXPECT_EQ(first->lineAfter(kFirstLines.size()), "live");
    ASSERT_TRUE(first->send("stopped"));
    ASSERT_TRUE(vtest::waitFor([&] { return events.commands() == Lines{"stopped"}; }));

    first.reset();
    ASSERT_TRUE(vtest::waitFor([&] { return events.countInfo("disconnected!") == 1; }));
    FakeHost third(manager.linkPort());
    EXPECT_TRUE(third.waitLines(kFirstLines.size()));
    EXPECT_TRUE(vtest::waitFor([&] { return manager.hostConnected() && events.countInfo("connected") == 2; }));
}

TEST(HostLinkConnection, ASilentHostIsReportedOnceAndItsNextLineAsData)
{
    vtest::FakeReplayClock clock;
    VideoReplayManager manager(0);
    LinkEvents events(manager);
    FakeHost host(manager.linkPort());
    ASSERT_TRUE(vtest::waitFor([&] { return events.countInfo("connected") == 1; }));

    EXPECT_TRUE(manager.watchdog());
    clock.advance(2000);
    EXPECT_TRUE(manager.watchdog()) << "two seconds are still patience";
    clock.advance(500);
    EXPECT_FALSE(manager.watchdog());
    EXPECT_FALSE(manager.watchdog());
    EXPECT_EQ(events.countInfo("unreachable!"), 1u);

    ASSERT_TRUE(host.send("alive"));
    ASSERT_TRUE(vtest::waitFor([&] { return events.countInfo("data") == 1; }));
    EXPECT_TRUE(manager.watchdog());
    clock.advance(1500);
    EXPECT_TRUE(manager.watchdog());
    EXPECT_EQ(events.countInfo("unreachable!"), 1u);
    EXPECT_EQ(events.countInfo("data"), 1u);
}

TEST(HostLinkConnection, HostLinesArriveWholeAndAnOverlongOneIsDropped)
{
    VideoReplayManager manager(0);
    LinkEvents events(manager);
    FakeHost host(manager.linkPort());
    ASSERT_TRUE(host.waitLines(kFirstLines.size()));
    // A line split across writes, a line too long for the link, and a carriage return that stays.
    ASSERT_TRUE(host.sendBytes("recording;Rink/Compet"));
    ASSERT_TRUE(host.sendBytes("itor07.mpg\n" + std::string(1500, 'x') + "\nalive\nstopped\r\n"));
    ASSERT_TRUE(vtest::waitFor([&] { return events.commands().size() >= 3; }));
    EXPECT_EQ(events.commands(), (Lines{"recording;Rink/Competitor07.mpg", "alive", "stopped\r"}));
}

TEST(HostLinkConnection, LinesOfSeveralWritersArriveWhole)
{
    VideoReplayManager manager(0);
    FakeHost host(manager.linkPort());
    ASSERT_TRUE(host.waitLines(kFirstLines.size()));
    constexpr int kWriters = 4;
    constexpr int kLines = 300;
    // Long lines, so that a torn write would show.
    const std::string filler(700, '.');
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kLines; ++i) {
                const std::string text = "window_message;writer " + std::to_string(w) + " line " + std::to_string(i) + filler;
                manager.send(vcore::str(text.c_str()));
            }
        });
    }
    for (std::thread& t : writers)
        t.join();
    ASSERT_TRUE(host.waitLines(kFirstLines.size() + kWriters * kLines));
    const Lines got = host.linesAfter(kFirstLines.size());
    ASSERT_EQ(got.size(), static_cast<size_t>(kWriters * kLines));
    std::map<int, int> nextOf;
    for (const std::string& line : got) {
        int w = -1;
        int i = -1;
        char tail[8] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "window_message;writer %d line %d%7s", &w, &i, tail), 3) << line;
        ASSERT_EQ(line.size(), ("window_message;writer " + std::to_string(w) + " line " + std::to_string(i)).size() +
                                   filler.size())
            << line;
        // Each writer's lines in its own order.
        EXPECT_EQ(i, nextOf[w]++) << line;
    }
}

// The host as a process: the stand-in host of the tests is linked as "Pellam" where a test
// wants one, and notes what it was started with in "host.txt".
class HostProcess : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir("programs", 0755), 0);
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        here = cwd;
        programs = here + "/programs";
    }

    void placeHost(const std::string& folder)
    {
        ASSERT_EQ(::symlink((vtest::programFolder() + "/vtesthost").c_str(), (folder + "/Pellam").c_str()), 0);
    }

    // What the stand-in of that process noted of `what` ("arg", "port", "fds", "line").
    Lines noted(uint32_t pid, const std::string& what)
    {
        Lines out;
        std::istringstream in(vtest::readFile("host.txt"));
        const std::string prefix = std::to_string(pid) + " " + what;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(prefix + " ", 0) == 0)
                out.push_back(line.substr(prefix.size() + 1));
            else if (line == prefix)
                out.push_back("");
        }
        return out;
    }
    size_t starts()
    {
        size_t n = 0;
        std::istringstream in(vtest::readFile("host.txt"));
        for (std::string line; std::getline(in, line);)
            n += line.size() > 6 && line.compare(line.size() - 6, 6, " start") == 0;
        return n;
    }
    // Waits until the stand-in of that process has noted its descriptors, its last start note.
    bool started(uint32_t pid)
    {
        return vtest::waitFor([&] { return !noted(pid, "fds").empty(); });
    }

    std::string here;
    std::string programs;
};

TEST_F(HostProcess, TheWorkingDirectorysHostFirstThenTheOneBesideTheProgram)
{
    struct Row {
        const char* name;
        bool inWorkingDirectory;
        bool besideProgram;
        const char16_t* option;
        bool starts;
        Lines arguments; // "<programs>" stands for the program folder
    };
    const Row rows[] = {
        {"the working directory's, without an argument", true, true, u"ASPECT", true, {"Pellam"}},
        {"beside the program, with the option", false, true, u"ASPECT", true, {"<programs>/Pellam", "ASPECT"}},
        {"beside the program, without an option", false, true, nullptr, true, {"<programs>/Pellam"}},
        {"an empty option is none", false, true, u"", true, {"<programs>/Pellam"}},
        {"nowhere", false, false, u"ASPECT", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::unlink("Pellam");
        ::unlink((programs + "/Pellam").c_str());
        if (row.inWorkingDirectory)
            placeHost(here);
        if (row.besideProgram)
            placeHost(programs);
        const vcore::str folder(programs.c_str());
        VideoReplayManager manager(0, folder.getWCStr());
        ASSERT_EQ(manager.startProcess(row.option), row.starts);
        const uint32_t pid = manager.hostProcessId();
        if (!row.starts) {
            EXPECT_EQ(pid, 0u);
            continue;
        }
        ASSERT_NE(pid, 0u);
        ASSERT_TRUE(started(pid));
        Lines expected;
        for (std::string a : row.arguments) {
            if (a.rfind("<programs>", 0) == 0)
                a = programs + a.substr(10);
            expected.push_back(a);
        }
        EXPECT_EQ(noted(pid, "arg"), expected);
        EXPECT_EQ(noted(pid, "port"), Lines{std::to_string(manager.linkPort())}) << "the bound port";
        EXPECT_EQ(noted(pid, "fds"), Lines{"0 1 2"}) << "nothing of the client but the standard three";
        manager.stopProcess();
    }
}

TEST_F(HostProcess, ALiveHostIsKeptAndOneThatDiedIsStartedAgain)
{
    placeHost(here);
    VideoReplayManager manager(0, u"/nowhere");
    ASSERT_TRUE(manager.startProcess(nullptr));
    const uint32_t first = manager.hostProcessId();
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(started(first));
    ASSERT_TRUE(vtest::waitFor([&] { return manager.hostConnected(); }));

    ASSERT_TRUE(manager.startProcess(nullptr));
    EXPECT_EQ(manager.hostProcessId(), first);
    EXPECT_EQ(starts(), 1u);
    // The reopened port takes the same host back.
    EXPECT_TRUE(vtest::waitFor([&] { return manager.hostConnected(); }));

    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    ASSERT_TRUE(vtest::waitFor([&] { return manager.hostProcessId() == 0; })) << "the host's end";
    ASSERT_TRUE(manager.startProcess(nullptr));
    const uint32_t second = manager.hostProcessId();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    ASSERT_TRUE(started(second));
    EXPECT_EQ(starts(), 2u);
    manager.stopProcess();
}

TEST_F(HostProcess, StoppingSendsDoneAndEndsTheHostAtOnce)
{
    // The connected host hears "done", then the port closes.
    {
        VideoReplayManager manager(0, u"/nowhere");
        FakeHost host(manager.linkPort());
        ASSERT_TRUE(host.waitLines(kFirstLines.size()));
        manager.stopProcess();
        ASSERT_TRUE(host.waitClosed()) << "the port is closed";
        EXPECT_EQ(host.lines().back(), "done");
    }
    // A started host is ended and reaped at once.
    placeHost(here);
    VideoReplayManager manager(0, u"/nowhere");
    ASSERT_TRUE(manager.startProcess(nullptr));
    const uint32_t pid = manager.hostProcessId();
    ASSERT_NE(pid, 0u);
    ASSERT_TRUE(vtest::waitFor([&] { return manager.hostConnected(); }));
    manager.stopProcess();
    EXPECT_EQ(manager.hostProcessId(), 0u);
    EXPECT_FALSE(manager.hostConnected());
    errno = 0;
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the host is ended and reaped";
    EXPECT_EQ(errno, ESRCH);
}

// The host this client started ended, and the link has not seen its connection close yet: the
// next start makes a new host instead of taking that connection for a host of an earlier run.
TEST_F(HostProcess, AHostThatEndedIsStartedAgainBeforeItsConnectionIsSeenToClose)
{
    // A host that notes its start and ends at once; the fake host stands for its connection.
    vtest::writeFile("Pellam", "#!/bin/sh\necho start >> starts.txt\n");
    ASSERT_EQ(::chmod("Pellam", 0755), 0);
    VideoReplayManager manager(0, u"/nowhere");
    ASSERT_TRUE(manager.startProcess(nullptr));
    ASSERT_TRUE(vtest::waitFor([&] { return manager.hostProcessId() == 0; })) << "the host's end";
    FakeHost connection(manager.linkPort());
    ASSERT_TRUE(connection.waitLines(kFirstLines.size()));
    ASSERT_TRUE(manager.hostConnected());

    manager.startProcess(nullptr);
    EXPECT_TRUE(vtest::waitFor([&] { return vtest::readFile("starts.txt") == "start\nstart\n"; }))
        << vtest::readFile("starts.txt");
    EXPECT_TRUE(connection.waitClosed()) << "the port was opened anew";
}

// A host that outlived the client's last run and connects within the first half second is
// taken over: no second one is started.
TEST_F(HostProcess, AHostOfAnEarlierRunIsTakenOver)
{
    placeHost(here);
    VideoReplayManager manager(0, u"/nowhere");
    FakeHost survivor(manager.linkPort());
    ASSERT_TRUE(survivor.waitLines(kFirstLines.size()));
    ASSERT_TRUE(manager.startProcess(nullptr));
    EXPECT_EQ(starts(), 0u);
    EXPECT_EQ(manager.hostProcessId(), 0u);
    EXPECT_TRUE(manager.hostConnected());
    manager.live();
    EXPECT_EQ(survivor.lineAfter(kFirstLines.size()), "live") << "the link was not kept";
}

// A host that takes nothing while the client sends it line after line: the client's main thread
// never waits for it and answers a touch meanwhile, the host's connection ends once its time is
// up, and a host that reads again connects again and gets what follows.
TEST(HostLinkFlood, AHostThatTakesNothingHoldsNeitherTheClientNorItsConnection)
{
    vtest::TouchPad pad;
    ASSERT_TRUE(pad.valid());
    VideoReplayManager manager{0};
    vtest::FloodedLink flood;
    flood.port = manager.linkPort();
    flood.readers = 0; // the link serves one host
    for (const std::string& line : kFirstLines)
        flood.greeting += line + "\n";
    flood.serves = [&](int) { return vtest::waitFor([&] { return manager.hostConnected(); }); };
    flood.prepare = [&] {
        if (const std::shared_ptr<vnet::netPort> host = manager.client(0))
            host->setBufferSize(16384);
    };
    flood.send = [&](const std::string& text) { manager.send(vcore::str(std::u16string(text.begin(), text.end()).c_str())); };
    flood.wire = [](const std::string& text) { return text + "\n"; };
    flood.pump = [] {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    };
    flood.touch = [&] { pad.touch(); };
    flood.touched = [&] { return pad.touches() > 0; };
    ASSERT_NO_FATAL_FAILURE(vtest::floodPastASilentPeer(flood));
}

} // namespace
