#include "brisco/expertLink.h"

#include "brisco/tests/linkFixture.h"
#include "framework/extras/tests/modalScript.h"
#include "tests/support/cutCable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using btest::LinkTest;
using Lines = std::vector<std::string>;

const std::string kSTX = "\x02";
const std::string kETX = "\x03";

TEST_F(LinkTest, AloneEveryMessageComesStraightBack)
{
    start();
    link->send(vcore::str(u"XR"));
    link->send(vcore::str(u"XI011000"));
    link->send(vcore::str(u"XS"));
    EXPECT_EQ(owner.calls, (Lines{"recordingStarted", "pointTaken 1 in 1000", "recordingStopped"}));
    EXPECT_EQ(button(1).in(), 1000);
    EXPECT_EQ(owner.library, (Lines{"?XR", "?XI011000", "?XS"}));
    EXPECT_EQ(logEvents(), (Lines{"  loop - XR", "    in - XR", "   udp - XR", "  loop - XI011000", "    in - XI011000",
                                  "   udp - XI011000", "  loop - XS", "    in - XS", "   udp - XS"}));

    // The mirror carries each log line in its field of 30 characters with the time, and each
    // message as it is.
    ASSERT_TRUE(mirror.waitCount(12));
    const Lines d = mirror.datagrams();
    const auto field = [](const std::string& t) { return t + std::string(30 - t.size(), ' ') + " - "; };
    const Lines expected = {field("  loop:XR"), field("    in:XR"), "XR", field("   udp:XR")};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        if (expected[i] == "XR") {
            EXPECT_EQ(d[i], "XR");
            continue;
        }
        EXPECT_EQ(d[i].substr(0, 33), expected[i]);
        EXPECT_EQ(d[i].size(), 45u) << "hh:mm:ss.mmm";
    }
    EXPECT_EQ(d[6], "XI011000");
}

// However many expert stations are connected, each gets one framed copy of a message and the
// log says it once with "out"; nothing comes back by itself.
struct Experts {
    const char* name;
    Lines addresses;
};
void PrintTo(const Experts& e, std::ostream* out)
{
    *out << e.name;
}

const Experts kExpertSets[] = {
    {"one", {"127.0.0.2"}},
    {"two", {"127.0.0.2", "127.0.0.3"}},
    {"three", {"127.0.0.2", "127.0.0.3", "127.0.0.4"}},
};

class SentToExperts : public LinkTest, public testing::WithParamInterface<Experts> {};

TEST_P(SentToExperts, EachGetsOneCopyAndTheLogOneLine)
{
    start();
    std::vector<vtest::LoopbackPeer> peers;
    peers.reserve(GetParam().addresses.size());
    for (const std::string& address : GetParam().addresses)
        peers.push_back(expert(address));
    link->send(vcore::str(u"XN25"));
    link->send(vcore::str(u"XS"));
    for (size_t i = 0; i < peers.size(); ++i) {
        SCOPED_TRACE(GetParam().addresses[i]);
        // A second copy of the first message would stand where the second one is.
        EXPECT_EQ(peers[i].receive(10), kSTX + "XN25" + kETX + kSTX + "XS" + kETX);
    }
    EXPECT_EQ(logEvents(), (Lines{"   out - XN25", "   udp - XN25", "   out - XS", "   udp - XS"}));
    EXPECT_TRUE(owner.library.empty()) << "only what comes back is acted on";

    // What a station sends back is acted on, from whichever it comes.
    ASSERT_TRUE(peers.back().send(kSTX + "XR" + kETX));
    ASSERT_TRUE(dispatched(1));
    EXPECT_EQ(owner.calls, (Lines{"recordingStarted"}));
}

INSTANTIATE_TEST_SUITE_P(Experts, SentToExperts, testing::ValuesIn(kExpertSets),
                         [](const testing::TestParamInfo<Experts>& info) { return std::string(info.param.name); });

TEST_F(LinkTest, ConnectionLabelNamesTheLatestExpert)
{
    start();
    vtest::LoopbackPeer first = expert("127.0.0.2");
    ASSERT_TRUE(vtest::pumpUntil([&] { return owner.connection == Lines{"connected to 127.0.0.2"}; }));
    {
        vtest::LoopbackPeer second = expert("127.0.0.3");
        ASSERT_TRUE(vtest::pumpUntil([&] { return owner.connection.size() == 2; }));
        EXPECT_EQ(owner.connection.back(), "connected to 127.0.0.3");
    }
    ASSERT_TRUE(vtest::pumpUntil([&] { return link->expertCount() == 1 && owner.connection.size() == 3; }));
    EXPECT_EQ(owner.connection.back(), "connected to 127.0.0.2");
    link->send(vcore::str(u"XS"));
    EXPECT_EQ(first.receive(4), kSTX + "XS" + kETX);
}

TEST_F(LinkTest, WithoutNetInfoTheLabelStaysAlone)
{
    settings.netInfo = false;
    start();
    vtest::LoopbackPeer first = expert("127.0.0.2");
    ASSERT_TRUE(first.send(kSTX + "XR" + kETX));
    ASSERT_TRUE(dispatched(1));
    EXPECT_TRUE(owner.connection.empty());
}

// Each message as a framed line and as the expert station's relay (text CR LF).
struct Framing {
    const char* name;
    std::string (*wrap)(const std::string&);
};
void PrintTo(const Framing& f, std::ostream* out)
{
    *out << f.name;
}

const Framing kFramings[] = {
    {"framed", [](const std::string& t) { return kSTX + t + kETX; }},
    {"relayed", [](const std::string& t) { return t + "\r\n"; }},
};

class Received : public LinkTest, public testing::WithParamInterface<Framing> {
protected:
    // Sends the messages from an expert station and waits until all were handed on.
    void receive(vtest::LoopbackPeer& peer, const Lines& texts)
    {
        const size_t before = owner.library.size();
        std::string bytes;
        for (const std::string& t : texts)
            bytes += GetParam().wrap(t);
        ASSERT_TRUE(peer.send(bytes));
        ASSERT_TRUE(dispatched(before + texts.size()));
    }
};

TEST_P(Received, MessagesActOnTheElementsAndTheRecording)
{
    start();
    vtest::LoopbackPeer peer = expert("127.0.0.2");
    struct Row {
        const char* name;
        Lines texts;
        Lines calls;
    } rows[] = {
        {"element name", {"E05Axel  "}, {}},
        {"new participant", {"PC07"}, {"participantChanged"}},
        {"same participant", {"PC07"}, {}},
        {"no participant", {"PC"}, {}},
        {"review marks", {"R071", "R120", "RR131"}, {}},
        {"points", {"XI05300", "XO05-1", "XI05-1"}, {"pointTaken 5 in 300", "pointTaken 5 out -1", "pointTaken 5 in -1"}},
        {"recording", {"XR", "XS"}, {"recordingStarted", "recordingStopped"}},
        {"bad element numbers",
         {"E00Lutz", "E21Lutz", "EA1Lutz", "R2", "R7x1", "XI21100", "XO0010", "XI1", "RR001"},
         {}},
        {"unknown codes", {"N Nationals", "ZZ", ""}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        owner.calls.clear();
        receive(peer, row.texts);
        EXPECT_EQ(owner.calls, row.calls);
    }
    EXPECT_EQ(button(5).name(), u"Axel") << "blanks at the end are no part of the name";
    EXPECT_EQ(link->participant(), u"07");
    EXPECT_TRUE(button(7).review());
    EXPECT_FALSE(button(12).review());
    EXPECT_TRUE(button(13).review());
    EXPECT_EQ(button(5).in(), -1);
    EXPECT_EQ(button(5).out(), -1);
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        if (n != 5) {
            EXPECT_EQ(button(n).name(), u"") << "no other element was named";
        }
        if (n != 7 && n != 13) {
            EXPECT_FALSE(button(n).review());
        }
    }

    // Every message reaches the DV library and the log as it came, with the relay's CR.
    const std::string cr = std::string(GetParam().name) == "relayed" ? "\r" : "";
    EXPECT_EQ(owner.library.front(), "?E05Axel  " + cr);
    EXPECT_EQ(logEvents().front(), "    in - E05Axel  " + cr);
}

TEST_P(Received, ElementNamedWhileARecordingIsPreparedBecomesCurrent)
{
    start();
    vtest::LoopbackPeer peer = expert("127.0.0.2");
    receive(peer, {"E04Flip"});
    EXPECT_EQ(list->current(), 0);
    list->prepareRecording();
    receive(peer, {"E06Loop"});
    EXPECT_EQ(list->current(), 6);
    list->setLength(500);
    receive(peer, {"E08Salchow"});
    EXPECT_EQ(list->current(), 6);
}

TEST_P(Received, PlayPositionQueryIsAnsweredWithThePlayedFrame)
{
    start();
    vtest::LoopbackPeer peer = expert("127.0.0.2");
    owner.played = 1234;
    receive(peer, {"QR"});
    EXPECT_EQ(peer.receive(10), kSTX + "XD001234" + kETX);
    owner.played = ~uint64_t{0}; // nothing shown yet
    receive(peer, {"QR"});
    EXPECT_EQ(peer.receive(8), kSTX + "XD00-1" + kETX);
}

INSTANTIATE_TEST_SUITE_P(Framings, Received, testing::ValuesIn(kFramings),
                         [](const testing::TestParamInfo<Framing>& info) { return std::string(info.param.name); });

TEST_F(LinkTest, LineEndedByLineFeedAloneIsALine)
{
    start();
    vtest::LoopbackPeer peer = expert("127.0.0.2");
    // In pieces, as a socket may deliver them: STX starts afresh, whatever came before it.
    ASSERT_TRUE(peer.send("noise" + kSTX + "X"));
    ASSERT_TRUE(peer.send("R" + kETX + "XS\n"));
    ASSERT_TRUE(peer.send(kSTX + kETX));
    ASSERT_TRUE(dispatched(3));
    EXPECT_EQ(owner.library, (Lines{"?XR", "?XS", "?"}));
    EXPECT_EQ(owner.calls, (Lines{"recordingStarted", "recordingStopped"}));
}

TEST_F(LinkTest, OverlongLineIsDroppedUpToItsEnd)
{
    start();
    vtest::LoopbackPeer peer = expert("127.0.0.2");
    const std::string longest(4096, 'a');
    ASSERT_TRUE(peer.send(kSTX + "XI01" + std::string(5000, '7') + "\n" + kSTX + "E02" + longest.substr(3) + kETX +
                          kSTX + "XR" + kETX));
    ASSERT_TRUE(dispatched(2));
    ASSERT_EQ(owner.library.size(), 2u);
    EXPECT_EQ(owner.library[0].size(), 4097u) << "a line of 4096 bytes is whole";
    EXPECT_EQ(owner.library[1], "?XR");
    EXPECT_EQ(owner.calls, (Lines{"recordingStarted"})) << "the long point never reached element 1";
    EXPECT_EQ(button(1).in(), -1);
}

TEST_F(LinkTest, LinesNotYetHandledAreFreedAtTheEnd)
{
    start();
    vtest::LoopbackPeer peer = expert("127.0.0.2");
    ASSERT_TRUE(peer.send(kSTX + "XR" + kETX + kSTX + "XS" + kETX));
    MSG m;
    ASSERT_TRUE(vtest::waitFor([&] { return PeekMessageW(&m, window.winId(), WM_USER + 3, WM_USER + 3, PM_NOREMOVE) != FALSE; }));
    link->close();
    EXPECT_FALSE(PeekMessageW(&m, window.winId(), WM_USER + 3, WM_USER + 3, PM_NOREMOVE));
    EXPECT_TRUE(owner.calls.empty());
    // The sanitizer's leak check at the end of the run tells whether the copies were freed.
}

TEST_F(LinkTest, DisconnectAndReconnectAsTheOperatorAnswers)
{
    start();
    vtest::LoopbackPeer peer = expert("127.0.0.2");
    struct Row {
        const char* name;
        UINT answer;
        size_t experts;
    } rows[] = {
        {"no keeps the connection", 'N', 1},
        {"yes disconnects", 'Y', 0},
        {"no stays alone", 'N', 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vtest::ModalScript script([&] { vtest::tapKey(row.answer); });
        link->toggleConnection(&window);
        EXPECT_TRUE(script.ran());
        EXPECT_EQ(link->expertCount(), row.experts);
    }
    ASSERT_TRUE(vtest::pumpUntil([&] { return !owner.connection.empty() && owner.connection.back().empty(); }));
    link->send(vcore::str(u"XR"));
    EXPECT_EQ(owner.calls, (Lines{"recordingStarted"})) << "alone again: the loop-back";

    vtest::ModalScript script([&] { vtest::tapKey('Y'); });
    link->toggleConnection(&window);
    EXPECT_TRUE(script.ran());
    vtest::LoopbackPeer again = expert("127.0.0.4");
    ASSERT_TRUE(vtest::pumpUntil([&] { return owner.connection.back() == "connected to 127.0.0.4"; }));
}

// A cutter given the expert station's address connects to it, and again after a loss.
TEST_F(LinkTest, AsClientItConnectsAndReconnects)
{
    vnet::netPort station;
    ASSERT_TRUE(station.open(u"", false, true, 0, false, false));
    settings.zavIp = u"127.0.0.1";
    settings.zavPort = static_cast<int>(station.port());
    start();
    ASSERT_TRUE(vtest::pumpUntil([&] { return link->expertCount() == 1 && station.clientCount() == 1; }));
    ASSERT_TRUE(vtest::pumpUntil([&] { return owner.connection == Lines{"connected to 127.0.0.1"}; }));

    // The station drops the connection: the cutter is alone, then back.
    station.client(0)->close();
    ASSERT_TRUE(vtest::pumpUntil([&] { return owner.connection.size() >= 3 && link->expertCount() == 1; }));
    EXPECT_EQ(owner.connection.back(), "connected to 127.0.0.1");

    vtest::ModalScript script([&] { vtest::tapKey('Y'); });
    link->toggleConnection(&window);
    EXPECT_TRUE(script.ran());
    EXPECT_EQ(link->expertCount(), 0u);
    link->send(vcore::str(u"XS"));
    EXPECT_EQ(owner.calls, (Lines{"recordingStopped"}));
    station.close();
}

// A cutter whose expert station vanishes without a close (cable pulled, power cut): the station
// on a network of its own, joined to the cutter's by a cable the test pulls far away from both.
// The cutter finds the dead connection by itself and connects again once the station is back.
TEST_F(LinkTest, AsClientItFindsAnExpertGoneWithoutACloseAndConnectsAgainOnceItIsBack)
{
    // A peer gone without a close is found within 15 s, and a client is back within 30 s of its
    // peer serving again; the waits allow for a loaded machine.
    constexpr std::chrono::seconds kFound{45};
    constexpr std::chrono::seconds kBack{30};
    vtest::CutCable cable(0x0A460001, 0x0A460002); // 10.70.0.1 and 10.70.0.2
    if (!cable.failure().empty())
        GTEST_SKIP() << "no networks of the test's own: " << cable.failure();
    vnet::netPort station;
    {
        vtest::CutCable::farSide far(cable);
        ASSERT_TRUE(far.entered());
        ASSERT_TRUE(station.open(u"", false, true, 0, false, false));
    }
    settings.zavIp = u"10.70.0.2";
    settings.zavPort = static_cast<int>(station.port());
    start();
    ASSERT_TRUE(vtest::pumpUntil([&] { return link->expertCount() == 1 && station.clientCount() == 1; }));

    // The cable goes while both are silent: the cutter has nothing to send that could fail.
    ASSERT_TRUE(cable.cut());
    ASSERT_TRUE(vtest::pumpUntil([&] { return link->expertCount() == 0; }, kFound))
        << "the cutter stayed on a connection to an expert station that is gone";
    ASSERT_TRUE(cable.mend());
    ASSERT_TRUE(vtest::pumpUntil([&] { return link->expertCount() == 1; }, kBack))
        << "the cutter did not connect again";
    EXPECT_EQ(owner.connection.back(), "connected to 10.70.0.2");
    link.reset();
    station.close();
}

} // namespace
