/*
 * Runs communication links against TCP peers on the loopback network and checks both directions:
 * commands given to a link must reach the peer as framed bytes, and bytes from the peer must come
 * back as commands under the test's root object. A test starts its peer first, because the link's
 * attributes need the port, then completes the link and waits for the connection before any
 * traffic. Reports and lines arrive while the fixture pumps, so tests wait for counts. Where
 * nothing may be written, a marker sent afterwards on the same connection closes the comparison.
 */
#include "kelvo/app/ZAVCommClient.h"

#include "framework/extras/regKey.h"
#include "framework/extras/tests/modalScript.h"
#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/tests/peerServer.h"
#include "kelvo/app/tests/stationWindow.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiConnectDialog.h"
#include "kelvo/app/uiUpdate.h"
#include "platform/user/input.h"
#include "tests/support/configHome.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/tempDir.h"
#include "tests/support/timeZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

using vtest::PeerServer;

namespace {

std::u16string wide(const std::string& s)
{
    // Widens char by char without decoding, so it is right for ASCII only; the attributes, ports
    // and entries passed here are all ASCII.
    return std::u16string(s.begin(), s.end());
}

// A link under `parent` whose attributes are `attributes` plus the peer's address and port.
std::unique_ptr<ZAVCommClient> linkTo(uiObject* parent, PeerServer& peer, const std::string& attributes)
{
    // The leading space separates these attributes from the caller's last one. The port is read
    // from the peer here, so the peer must exist before its link.
    const std::string text = attributes + " ip=\"127.0.0.1\" port=\"" + std::to_string(peer.port()) + "\"";
    return std::make_unique<ZAVCommClient>(parent, wide(text).c_str());
}

// The arguments keep the order target, index, text. Tests that look at a received zav_message_raw
// rely on the same order: its text is args[2].
uiCmd sendCommand(const char16_t* name, const char16_t* target, const char16_t* index, const char16_t* text)
{
    uiCmd cmd{vcore::str(name)};
    cmd.addArg(target);
    cmd.addArg(index);
    cmd.addArg(text);
    return cmd;
}

// Fixture for tests that own both ends of a connection. A link does nothing useful until
// complete() has run, and a send is only meaningful once connected() has held.
class Link : public vtest::StationWindow {
protected:
    // Lays the link out as the main window does after reading the layout.
    void complete(ZAVCommClient& link) { link.update(uiUpdate(u"completed")); }

    // Both ends: the peer took the connection and the link's port knows it is connected, so
    // a send right after it is not refused.
    bool connected(PeerServer& peer, ZAVCommClient& link, int accepted = 1)
    {
        // The accepted count runs on over the peer's whole life while connections() is the present
        // number. After a drop, passing 2 therefore waits for the new connection and cannot be
        // satisfied by the one that ended.
        return pumpUntil([&] {
            return peer.accepted() >= accepted && peer.connections() == 1 && link.mainPort().connected();
        });
    }
};

} // namespace

// Follows one calculation link through connect, send, receive, drop and reconnect. Counts and
// received bytes are never reset on the way, so later expectations include the earlier ones.
TEST_F(Link, CalcLinkFramesTextCrLfAndReconnectsAfterTheServerDrops)
{
    PeerServer server;
    ASSERT_TRUE(server.listening());
    auto link = linkTo(root.get(), server, R"(type="calc" index="0")");
    complete(*link);
    EXPECT_EQ(count(u"zav_communication_port", {u"calc", u"0", u"0"}), 1);
    ASSERT_TRUE(connected(server, *link));
    // The report is waited for separately, since the port can know it is connected before the
    // report has reached the main thread.
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"calc", u"0"}, 1));

    uiCmd mark = sendCommand(u"zav_message_send", u"calc", u"", u"M0102  5.00");
    // Not indexed: a send never counts as handled, so every matching link writes it.
    EXPECT_FALSE(root->command(&mark));
    ASSERT_TRUE(server.waitReceived("M0102  5.00\r\n"));

    // The second line is cut inside its text: "PC0" has no line end yet, so the reader must keep
    // it until "3" and CR LF come. Two commands result, XR and PC03, not three.
    ASSERT_TRUE(server.write("XR\r\nPC0"));
    ASSERT_TRUE(server.write("3\r\n"));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"calc", u"0"}, 2));
    const std::vector<vtest::Reached> lines = reached(u"zav_message_raw");
    EXPECT_EQ(lines[0].args[2], u"XR");
    EXPECT_EQ(lines[0].code, 'X');
    EXPECT_EQ(lines[1].args[2], u"PC03");

    server.dropAll();
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"0", u"calc", u"0"}, 1));
    ASSERT_TRUE(connected(server, *link, 2));
    // Two, because the report of the first connection is still counted.
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"calc", u"0"}, 2));
    uiCmd again = sendCommand(u"zav_message_send", u"calc", u"0", u"V1");
    root->command(&again);
    // The peer's received text spans both connections, so the line sent before the drop stands in
    // front of V1.
    ASSERT_TRUE(server.waitReceived("M0102  5.00\r\nV1\r\n"));
}

// A line beyond the reader's limit must vanish as a whole, and its line end must bring the reader
// back to normal.
TEST_F(Link, OverlongLineIsDroppedAndTheNextOneArrives)
{
    PeerServer server;
    auto link = linkTo(root.get(), server, R"(type="calc" index="0")");
    complete(*link);
    ASSERT_TRUE(connected(server, *link));
    // No line end comes with these 5000 characters; the CR LF of the next write ends the overlong
    // line, and XR after it is a line of its own.
    ASSERT_TRUE(server.write(std::string(5000, 'P')));
    ASSERT_TRUE(server.write("\r\nXR\r\n"));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"calc", u"0", u"XR"}, 1));
    // XR came last on the same connection, so any piece of the long line handed on as a message
    // would already be counted here.
    EXPECT_EQ(reached(u"zav_message_raw").size(), 1u);
}

// Each row gives one command to one link. For a judge link with index 3, index 5 writes nothing,
// index 3 writes and returns true, and index 0 or an empty one writes but returns false, so the
// command can go on to other links. Judge links frame with 0x02 and 0x03; the cutter and the
// mirrors in the table end their text with CR LF.
TEST_F(Link, SendsGoWhereTheirTargetIndexAndModeSay)
{
    struct Row {
        const char* name;
        const char* attributes;
        const char16_t* command;
        const char16_t* target;
        const char16_t* index;
        bool handled;
        std::string written; // before the closing marker
    } rows[] = {
        {"another judge's index", R"(type="judge" index="3")", u"zav_message_send", u"judge", u"5", false, ""},
        {"its own index: handled", R"(type="judge" index="3")", u"zav_message_send", u"judge", u"3", true,
         "\x02M0301\x03"},
        {"no index: written, not handled", R"(type="judge" index="3")", u"zav_message_send", u"judge", u"0", false,
         "\x02M0301\x03"},
        {"type compared without case", R"(type="Judge" index="3")", u"zav_message_send", u"JUDGE", u"0", false,
         "\x02M0301\x03"},
        {"another type", R"(type="judge" index="3")", u"zav_message_send", u"expert", u"0", false, ""},
        {"a cutter writes the relay as text CR LF", R"(type="cutter")", u"zav_message_from_calc_send", u"!calc", u"",
         false, "M0301\r\n"},
        {"the calculation server's link does not", R"(type="calc")", u"zav_message_from_calc_send", u"!calc", u"",
         false, ""},
        {"read-only never writes", R"(type="judge" mode="readonly")", u"zav_message_send", u"judge", u"", false, ""},
        {"write-only writes", R"(type="judge" mode="writeonly")", u"zav_message_send", u"judge", u"", false,
         "\x02M0301\x03"},
        {"a mirror writes what goes to the link it mirrors", R"(type="backup" backup="calc")", u"zav_message_send",
         u"calc", u"", false, "M0301\r\n"},
        {"a mirror writes nothing else", R"(type="calc" backup="expert")", u"zav_message_send", u"calc", u"", false,
         ""},
        {"an expert-only mirror skips the server's own", R"(type="backup" backup="calc" mode="expertonly")",
         u"zav_message_from_calc_send", u"calc", u"", false, ""},
        {"an expert-only mirror writes the rest", R"(type="backup" backup="calc" mode="expertonly")",
         u"zav_message_send", u"calc", u"", false, "M0301\r\n"},
    };
    // A fresh peer and link for each row keep the received bytes of one row out of the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PeerServer server;
        auto link = linkTo(root.get(), server, row.attributes);
        complete(*link);
        ASSERT_TRUE(connected(server, *link));
        uiCmd cmd = sendCommand(row.command, row.target, row.index, u"M0301");
        // Called on the link itself and not through the root, so the result is this link's own
        // answer.
        EXPECT_EQ(link->command(&cmd), row.handled);
        // Whatever was written comes before the marker on the one connection.
        EXPECT_TRUE(link->send(vcore::str(u"END"), true));
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // the E of END would become part of the escape. The marker arrives in the read-only row
        // too, since send() called directly does not pass the mode check that command() makes.
        EXPECT_TRUE(server.waitReceived(row.written + "\x02" "END\x03")) << server.received();
    }
}

// A mirror picks lines by the sender named in the command and repeats them from the parsed message
// attached to it. In expert-only mode it leaves out those of the calculation server.
TEST_F(Link, MirrorRepeatsTheLinesOfTheLinkItFollows)
{
    struct Row {
        const char* name;
        const char* attributes;
        std::string written;
    } rows[] = {{"a mirror", R"(type="backup" backup="calc")", "XR\r\n"},
                {"an expert-only mirror", R"(type="backup" backup="calc" mode="expertonly")", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PeerServer server;
        auto link = linkTo(root.get(), server, row.attributes);
        complete(*link);
        ASSERT_TRUE(connected(server, *link));
        auto message = std::make_shared<ZAVMessage>();
        ASSERT_TRUE(message->parse(u"XR", u"calc", 0));
        // Both commands carry the same message, parsed as coming from calc, so only their first
        // argument differs. The plain mirror must write XR once, for calc, and not again for
        // expert.
        for (const char16_t* sender : {u"calc", u"expert"}) {
            uiCmd raw = sendCommand(u"zav_message_raw", sender, u"0", u"XR");
            raw.setMessage(message);
            link->command(&raw);
        }
        // Without the parsed message there is nothing to repeat.
        uiCmd bare = sendCommand(u"zav_message_backup", u"calc", u"0", u"XS");
        link->command(&bare);
        EXPECT_TRUE(link->send(vcore::str(u"END"), true));
        EXPECT_TRUE(server.waitReceived(row.written + "\x02" "END\x03")) << server.received();
    }
}

// Both links hang under one root, so their lines are told apart by index: 1 is the write-only
// link, 2 the read-only one.
TEST_F(Link, WriteOnlyLinkHandsNothingOnAndReadOnlyLinkDoes)
{
    PeerServer writeOnly;
    PeerServer readOnly;
    auto quiet = linkTo(root.get(), writeOnly, R"(type="judge" index="1" mode="writeonly")");
    auto listening = linkTo(root.get(), readOnly, R"(type="judge" index="2" mode="readonly")");
    complete(*quiet);
    complete(*listening);
    ASSERT_TRUE(connected(writeOnly, *quiet));
    ASSERT_TRUE(connected(readOnly, *listening));
    ASSERT_TRUE(writeOnly.write("XR\r\n"));
    ASSERT_TRUE(readOnly.write("XS\r\n"));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"judge", u"2", u"XS"}, 1));
    // A second line on each side takes the same path again, so the final count covers more than
    // the first moment after connecting.
    ASSERT_TRUE(writeOnly.write("XN25\r\n"));
    ASSERT_TRUE(readOnly.write("XD00\r\n"));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"judge", u"2", u"XD00"}, 1));
    EXPECT_EQ(count(u"zav_message_raw", {u"judge", u"1"}), 0);
}

// An empty ip together with a bindip makes the link listen for peers. Each peer needs its own line
// buffer, or the pieces of two stations would run together.
TEST_F(Link, ServerLinkKeepsEachPeersLinesApart)
{
    const uint16_t port = vtest::unusedPort();
    const std::string attributes = R"(type="cutter" index="0" ip="" bindip="127.0.0.1" port=")" + std::to_string(port) + "\"";
    auto link = std::make_unique<ZAVCommClient>(root.get(), wide(attributes).c_str());
    complete(*link);
    // Waits for opened and not connected: the listening port must be up before the clients below
    // can reach it.
    ASSERT_TRUE(pumpUntil([&] { return link->mainPort().opened(); }));
    vtest::LoopbackPeer first = vtest::LoopbackPeer::tcpClient("127.0.0.3", port);
    vtest::LoopbackPeer second = vtest::LoopbackPeer::tcpClient("127.0.0.4", port);
    ASSERT_TRUE(first.valid());
    ASSERT_TRUE(second.valid());
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"cutter"}, 2));

    // Each peer's line arrives in pieces, the pieces of the two interleaved.
    ASSERT_TRUE(first.send("\x02XI"));
    ASSERT_TRUE(second.send("\x02XO"));
    ASSERT_TRUE(pumpUntil([&] { return link->mainPort().clientCount() == 2; }));
    ASSERT_TRUE(first.send("01000250\x03"));
    ASSERT_TRUE(second.send("02000900\x03"));
    ASSERT_TRUE(waitCount(u"zav_message_raw", {u"cutter", u"0"}, 2));
    const std::vector<vtest::Reached> lines = reached(u"zav_message_raw");
    std::vector<std::u16string> texts{lines[0].args[2], lines[1].args[2]};
    // Nothing fixes which peer's line is handed over first, so the texts are sorted before they
    // are compared.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"XI01000250", u"XO02000900"}));

    // The server writes to every peer.
    EXPECT_TRUE(link->send(vcore::str(u"PC01"), true));
    // Six bytes are the whole frame: 0x02, the four characters of PC01 and 0x03.
    EXPECT_EQ(first.receive(6), "\x02PC01\x03");
    EXPECT_EQ(second.receive(6), "\x02PC01\x03");
}

// Three sessions on one port share one file name. The second falls on the same day and appends,
// the third on the next day and replaces the file.
TEST_F(Link, PortLogKeepsTheDaysTrafficInOneFile)
{
    // With the zone fixed to UTC, the local times in the log equal the clock's. The clock stands
    // still until setNow, which is why every traffic line shows 18:30:05.120.
    vtest::TimeZone zone("UTC0");
    vtest::FakeSystemClock clock(vtest::FakeSystemClock::ticks(2021, 12, 24, 18, 30, 5, 120));
    PeerServer server;
    char logName[32];
    std::snprintf(logName, sizeof logName, "Kelvo_Port%04d.logx", static_cast<int>(server.port()));
    {
        auto link = linkTo(root.get(), server, R"(type="calc" index="0" log="4")");
        complete(*link);
        ASSERT_TRUE(connected(server, *link));
        ASSERT_TRUE(server.write("XR\r\n"));
        // Waiting for the incoming line before sending V1 fixes the order of the entries in the
        // log.
        ASSERT_TRUE(waitCount(u"zav_message_raw", {u"calc"}, 1));
        EXPECT_TRUE(link->send(vcore::str(u"V1"), false));
        ASSERT_TRUE(server.waitReceived("V1\r\n"));
        // Closing writes the End line, so it must come before the file is read.
        link->close();
    }
    // The "in" entry keeps the line feed the peer sent but not its carriage return, and the log's
    // own CR LF follows. The "cmd" and "out" entries show the bare text.
    const std::string first = "24.12.2021 18:30:05 -----------Starting-----------\r\n"
                              "18:30:05.120       in: XR\n\r\n"
                              "18:30:05.120      cmd: XR\r\n"
                              "18:30:05.120      out: V1\r\n"
                              " -----------End-----------\r\n\r\n";
    EXPECT_EQ(vtest::readFile(logName), first);

    // Later the same day the log goes on; the next day it begins anew.
    clock.setNow(vtest::FakeSystemClock::ticks(2021, 12, 24, 20, 0, 0, 0));
    {
        auto link = linkTo(root.get(), server, R"(type="calc" index="0" log="4")");
        complete(*link);
        link->close();
    }
    // The appended session starts with an empty line; a file begun anew does not.
    EXPECT_EQ(vtest::readFile(logName), first + "\r\n24.12.2021 20:00:00 -----------Starting-----------\r\n"
                                                " -----------End-----------\r\n\r\n");
    clock.setNow(vtest::FakeSystemClock::ticks(2021, 12, 25, 8, 0, 0, 0));
    {
        auto link = linkTo(root.get(), server, R"(type="calc" index="0" log="4")");
        complete(*link);
        link->close();
    }
    EXPECT_EQ(vtest::readFile(logName), "25.12.2021 08:00:00 -----------Starting-----------\r\n"
                                        " -----------End-----------\r\n\r\n");
}

// A replaced dialog supplies the answers, so each outcome can be checked without a window:
// cancelled, host only, full entry, and the same entry again.
TEST_F(Link, DialogEntryIsStoredAndOpensTheLink)
{
    vtest::ConfigHome home;
    PeerServer server;
    auto link = std::make_unique<ZAVCommClient>(root.get(), u"type=\"expert\" index=\"0\"");
    complete(*link);

    std::vector<std::u16string> presets;
    uiDialogAnswer next;
    // The handler refers to the locals presets and next, so the previous dialog must be put back
    // before they go out of scope. Changing next sets the following answer: code 0 accepts, 1
    // cancels.
    uiConnectDialog previous = uiInstallConnectDialog([&](const vcore::str& preset) {
        presets.emplace_back(preset.getWCStr(), preset.len());
        return next;
    });
    uiCmd dialog{vcore::str(u"zav_connect_dialog")};

    // Cancelled: nothing is stored or opened.
    next = {1, vcore::str(u"127.0.0.1:1")};
    link->command(&dialog);
    vwin::regKey key;
    EXPECT_FALSE(key.open(u"Software\\ZAV\\Kelvo", false));
    EXPECT_FALSE(link->mainPort().opened());

    // Without a colon the entry is the host and the port 0, which opens nothing; it is stored.
    next = {0, vcore::str(u"127.0.0.1")};
    link->command(&dialog);
    EXPECT_FALSE(link->mainPort().opened());
    EXPECT_EQ(link->connectedAddress(), 0x7F000001u);

    const std::u16string entry = u"127.0.0.1:" + wide(std::to_string(server.port()));
    next = {0, vcore::str(entry.c_str())};
    link->command(&dialog);
    ASSERT_TRUE(connected(server, *link));
    EXPECT_EQ(link->connectedPort(), server.port());
    // The same entry again leaves the open link alone.
    link->command(&dialog);
    EXPECT_EQ(server.accepted(), 1);

    // One preset for each of the four dialogs, holding what was stored before it: nothing at
    // first, still nothing after the cancelled one, then the bare host, then the full entry.
    EXPECT_EQ(presets, (std::vector<std::u16string>{u"", u"", u"127.0.0.1", entry}));
    key.close();
    ASSERT_TRUE(key.open(u"Software\\ZAV\\Kelvo", false));
    vcore::str stored;
    EXPECT_TRUE(key.getValue(stored));
    EXPECT_EQ(std::u16string(stored.getWCStr()), entry);
    uiInstallConnectDialog(previous);
}

// Takes the same path through the real dialog, with keys typed into it instead of a replaced
// answer.
TEST_F(Link, DialogAnsweredOnTheScreenOpensTheLink)
{
    vtest::ConfigHome home;
    PeerServer server;
    auto link = std::make_unique<ZAVCommClient>(root.get(), u"type=\"expert\" index=\"0\"");
    complete(*link);
    const std::string entry = "127.0.0.1:" + std::to_string(server.port());
    // The script must be set up before the command, because command() returns only after the
    // dialog has been answered; ran() then shows that the dialog did appear.
    vtest::ModalScript script([&] {
        vtest::typeKeys(entry.c_str());
        vtest::tapKey(VK_RETURN);
    });
    uiCmd dialog{vcore::str(u"zav_connect_dialog")};
    link->command(&dialog);
    EXPECT_TRUE(script.ran());
    ASSERT_TRUE(connected(server, *link));
    EXPECT_EQ(link->connectedPort(), server.port());
    vwin::regKey key;
    ASSERT_TRUE(key.open(u"Software\\ZAV\\Kelvo", false));
    vcore::str stored;
    EXPECT_TRUE(key.getValue(stored));
    EXPECT_EQ(std::u16string(stored.getWCStr()), wide(entry));
}
