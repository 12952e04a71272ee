// An expert station's receive handler and relay under the fuzzer, over loopback as the station
// runs them: the screen controller with its message log, its link to a calculation server of the
// fuzzer's own, its judges' hub with three seated judges, and its link that serves a cutter. An
// input is a script: the calculation server, a judge or the cutter sends bytes (behind their
// two-byte length). Every line the station takes in is handled by the controller, which relays it
// to the others; the input is done once every peer's closing line has reached the main thread.
// The wall clock is a recording fake, so no clock message reaches the machine's clock, and the
// controller's questions are answered "No".
#include "framework/core/str.h"
#include "kelvo/app/KelvoLog.h"
#include "kelvo/app/ZAVCommClient.h"
#include "kelvo/app/ZAVCommMapper.h"
#include "kelvo/app/tests/fuzzStation.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/scoring/internal/warningDialog.h"
#include "kelvo/scoring/uiScoreBase.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/timeZone.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// The calculation server, three judges and the cutter.
constexpr int kPeers = 5;
constexpr int kFirstJudge = 1;
constexpr int kCutter = 4;

std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::string framed(const std::string& text)
{
    return "\x02" + text + "\x03";
}

// Everything lives for the whole run; the links' threads run to the end.
struct Station {
    Station()
    {
        new KelvoLog(controller, u"");
        new ZAVCommClient(controller, wide(R"(type="calc" index="0" ip="127.0.0.1" log="1" port=")" +
                                           std::to_string(calc.port()) + "\"")
                                          .c_str());
        hub = new ZAVCommMapper(controller, uR"(q7="" type="judge" index="0" judges="3" rink="0" log="2" )"
                                            uR"(q7port="0" q7broadcast="127.255.255.255" q7source="127.0.0.1" )"
                                            uR"(bindip="127.0.0.1")");
        cutterPort = vtest::unusedPort();
        new ZAVCommClient(controller, wide(R"(type="cutter" index="0" ip="" bindip="127.0.0.1" port=")" +
                                           std::to_string(cutterPort) + "\"")
                                          .c_str());
        controller->update(uiUpdate(u"builded"));
        controller->update(uiUpdate(u"completed"));
        uiCmd serve{vcore::str(u"zav_expert_comm rink")};
        controller->command(&serve);
        if (!hub->serverPort().opened() || !calc.connection(pump))
            vtest::fuzzFailure("the station's links did not come up");
        for (int p = kFirstJudge; p < kPeers; ++p)
            if (!peer(p))
                vtest::fuzzFailure("a judge or the cutter could not connect");
    }

    // The connection of a judge or the cutter, made again when the station let it go; a judge
    // takes its seat.
    vtest::LoopbackPeer* peer(int p)
    {
        std::unique_ptr<vtest::LoopbackPeer>& side = sides[p];
        if (side && !side->peerClosed())
            return side.get();
        const uint16_t port = p == kCutter ? cutterPort : static_cast<uint16_t>(hub->serverPort().port());
        side = main.connect("127.0.0." + std::to_string(3 + p), port);
        if (side && p != kCutter && !side->send(framed("YJ0" + std::to_string(p))))
            side.reset();
        return side.get();
    }

    bool send(int p, const std::string& bytes)
    {
        if (p == 0)
            return calc.send(bytes, pump);
        vtest::LoopbackPeer* side = peer(p);
        return side && side->send(bytes);
    }

    void drain()
    {
        calc.drain();
        for (auto& side : sides)
            if (side)
                (void)side->receiveNow();
    }

    vtest::TimeZone zone{"UTC0"};
    vtest::FakeSystemClock clock{vtest::FakeSystemClock::ticks(2024, 3, 5, 9, 7, 2, 456)};
    vtest::FakeNetResolver machine;
    const bool answered = (kelvo::scoring::installWarningDialog([](const vcore::str&) { return false; }), true);
    // Kept to the end, with its log and its links.
    uiScoreBase* controller = new uiScoreBase(nullptr, u"name=\"root\" type=\"expert\"");
    vtest::FuzzStation main{controller};
    std::function<void()> pump = [this] { main.pump(); };
    vtest::FuzzListener calc;
    ZAVCommMapper* hub = nullptr;
    uint16_t cutterPort = 0;
    std::array<std::unique_ptr<vtest::LoopbackPeer>, kPeers> sides;
    uint64_t inputs = 0;
};

Station& station()
{
    static Station* s = new Station;
    return *s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Station& s = station();
    vtest::FuzzInput in(data, size);
    const uint64_t input = ++s.inputs;
    while (!in.empty()) {
        const int p = static_cast<int>(in.byte() % kPeers);
        if (!s.send(p, in.sized()))
            vtest::fuzzFailure("a peer could not send");
        s.drain();
    }
    for (int p = 0; p < kPeers; ++p) {
        // A judge takes its seat again: a line of the input may have moved it.
        const std::string seat = p >= kFirstJudge && p < kCutter ? framed("YJ0" + std::to_string(p)) : "";
        if (!s.send(p, "\n" + seat + vtest::closingLine(input, p) + "\n"))
            vtest::fuzzFailure("a peer could not send its closing line");
    }
    if (!s.main.pumpUntilClosed(input, kPeers))
        vtest::fuzzFailure("the station did not take in every closing line");
    s.drain();
    return 0;
}
