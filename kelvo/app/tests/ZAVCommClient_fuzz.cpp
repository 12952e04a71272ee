// The judging links under the fuzzer, over loopback as a station runs them: a link to the
// calculation server that logs every line, one to an expert station, and one that serves a
// cutter, each with a peer of the fuzzer's own. An input is a script: a peer sends bytes (behind
// their two-byte length) in pieces of a size the script chooses, or the station sends a text
// through its links. The links' line readers, their port log and the hand-off to the main thread
// run; the input is done once every peer's closing line, sent after its part of it, has reached
// the main thread.
#include "kelvo/app/ZAVCommClient.h"
#include "kelvo/app/tests/fuzzStation.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiUpdate.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/loopbackPeer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int kPeers = 3;

std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Everything lives for the whole run: links do not end before the process does.
struct Station {
    Station()
    {
        calc = new ZAVCommClient(&root, wide(R"(type="calc" index="0" ip="127.0.0.1" log="4" port=")" +
                                             std::to_string(calcServer.port()) + "\"")
                                            .c_str());
        expert = new ZAVCommClient(&root, wide(R"(type="expert" index="2" ip="127.0.0.1" port=")" +
                                               std::to_string(expertStation.port()) + "\"")
                                              .c_str());
        cutterPort = vtest::unusedPort();
        cutter = new ZAVCommClient(&root, wide(R"(type="cutter" index="1" ip="" bindip="127.0.0.1" log="1" port=")" +
                                               std::to_string(cutterPort) + "\"")
                                              .c_str());
        for (ZAVCommClient* link : {calc, expert, cutter})
            link->update(uiUpdate(u"completed"));
        if (!calcServer.connection(pump) || !expertStation.connection(pump) || !cutterPeer())
            vtest::fuzzFailure("the links did not connect");
    }

    // The cutter's connection to its link, made again when the link let it go.
    vtest::LoopbackPeer* cutterPeer()
    {
        if (cutterSide && !cutterSide->peerClosed())
            return cutterSide.get();
        cutterSide = main.connect("127.0.0.5", cutterPort);
        return cutterSide.get();
    }

    bool send(int peer, const std::string& bytes)
    {
        switch (peer) {
        case 0:
            return calcServer.send(bytes, pump);
        case 1:
            return expertStation.send(bytes, pump);
        default:
            vtest::LoopbackPeer* side = cutterPeer();
            return side && side->send(bytes);
        }
    }

    void drain()
    {
        calcServer.drain();
        expertStation.drain();
        if (cutterSide)
            (void)cutterSide->receiveNow();
    }

    vtest::FakeNetResolver machine;
    uiObject root{nullptr, u"name=\"root\""};
    vtest::FuzzStation main{&root};
    std::function<void()> pump = [this] { main.pump(); };
    vtest::FuzzListener calcServer;
    vtest::FuzzListener expertStation;
    uint16_t cutterPort = 0;
    std::unique_ptr<vtest::LoopbackPeer> cutterSide;
    // Not deleted: a link declares itself not auto-deleted, and the station keeps it to the end.
    ZAVCommClient* calc = nullptr;
    ZAVCommClient* expert = nullptr;
    ZAVCommClient* cutter = nullptr;
    uint64_t inputs = 0;
};

Station& station()
{
    static Station* s = new Station; // never destroyed: the ports' threads run to the end
    return *s;
}

void stationSends(Station& s, vtest::FuzzInput& in)
{
    static const char16_t* const targets[] = {u"calc", u"!calc", u"expert", u"cutter", u"judges", u"backup"};
    const char16_t* target = targets[in.byte() % 6];
    const std::string index = std::to_string(in.byte() % 4);
    vtest::offerSend(s.root, target, index, in.sized());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Station& s = station();
    vtest::FuzzInput in(data, size);
    const uint64_t input = ++s.inputs;
    while (!in.empty()) {
        const uint32_t what = in.byte() % (kPeers + 1);
        if (what == kPeers) {
            stationSends(s, in);
            continue;
        }
        const size_t piece = 1 + in.byte();
        const std::string bytes = in.sized();
        for (size_t at = 0; at < bytes.size(); at += piece)
            if (!s.send(static_cast<int>(what), bytes.substr(at, piece)))
                vtest::fuzzFailure("a peer could not send");
        s.drain();
    }
    // A line feed ends whatever line the input left open, and one too long to keep.
    for (int peer = 0; peer < kPeers; ++peer)
        if (!s.send(peer, "\n" + vtest::closingLine(input, peer) + "\n"))
            vtest::fuzzFailure("a peer could not send its closing line");
    if (!s.main.pumpUntilClosed(input, kPeers))
        vtest::fuzzFailure("the links did not hand over every closing line");
    s.drain();
    return 0;
}
