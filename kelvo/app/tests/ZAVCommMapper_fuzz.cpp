// The judges' hub under the fuzzer, over loopback as an expert station runs it: three judge
// stations of the fuzzer's own, each seated by its announcement. An input is a script: a judge
// sends bytes (behind their two-byte length; announcements among them seat, move and unseat it),
// a judge's connection ends and comes again, or the station relays a text to one judge, to all
// of them or to the calculation server's target. The hub's line reader, its seats and its relay
// run; the input is done once every judge's closing line has reached the main thread, and the
// hub's relay of a last line has reached every judge.
#include "kelvo/app/ZAVCommMapper.h"
#include "kelvo/app/tests/fuzzStation.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiUpdate.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/loopbackPeer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int kJudges = 3;

std::string framed(const std::string& text)
{
    return "\x02" + text + "\x03";
}

// Judge n's announcement of its seat.
std::string seat(int judge)
{
    return framed("YJ0" + std::to_string(judge + 1));
}

// Everything lives for the whole run; the hub's threads run to the end.
struct Station {
    Station()
    {
        hub = new ZAVCommMapper(&root, uR"(q7="" type="judge" index="0" judges="3" panelA="0" log="2" )"
                                       uR"(q7port="0" q7broadcast="127.255.255.255" q7source="127.0.0.1" )"
                                       uR"(bindip="127.0.0.1")");
        hub->update(uiUpdate(u"completed"));
        uiCmd serve{vcore::str(u"zav_expert_comm panelA")};
        hub->command(&serve);
        if (!hub->serverPort().opened())
            vtest::fuzzFailure("the hub does not serve");
        for (int j = 0; j < kJudges; ++j)
            connect(j);
    }

    void connect(int j)
    {
        judges[j].reset();
        judges[j] = main.connect("127.0.0." + std::to_string(3 + j), static_cast<uint16_t>(hub->serverPort().port()));
        if (!judges[j] || !judges[j]->send(seat(j)))
            vtest::fuzzFailure("a judge could not connect");
    }

    void drain()
    {
        for (auto& j : judges)
            if (j)
                (void)j->receiveNow();
    }

    vtest::FakeNetResolver machine;
    uiObject root{nullptr, u"name=\"root\""};
    vtest::FuzzStation main{&root};
    ZAVCommMapper* hub = nullptr; // owned by the root, which the station keeps
    std::array<std::unique_ptr<vtest::LoopbackPeer>, kJudges> judges;
    uint64_t inputs = 0;
};

Station& station()
{
    static Station* s = new Station;
    return *s;
}

void relay(Station& s, vtest::FuzzInput& in)
{
    static const char16_t* const targets[] = {u"judge", u"judges", u"!calc", u"calc"};
    const char16_t* target = targets[in.byte() % 4];
    const std::string judge = std::to_string(static_cast<int>(in.byte() % 24) - 2);
    vtest::offerSend(s.root, target, judge, in.sized());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Station& s = station();
    vtest::FuzzInput in(data, size);
    const uint64_t input = ++s.inputs;
    while (!in.empty()) {
        const uint32_t what = in.byte() % 4;
        const int j = static_cast<int>(in.byte() % kJudges);
        if (what == 0) {
            relay(s, in);
        } else if (what == 1) {
            s.connect(j);
        } else if (!s.judges[j]->send(in.sized())) {
            s.connect(j);
        }
        s.drain();
    }
    // Each judge takes its own seat again and closes its part; the relay's last line then reaches
    // every judge.
    for (int j = 0; j < kJudges; ++j)
        if (!s.judges[j]->send("\n" + seat(j) + framed(vtest::closingLine(input, j))))
            vtest::fuzzFailure("a judge could not send its closing line");
    if (!s.main.pumpUntilClosed(input, kJudges))
        vtest::fuzzFailure("the hub did not hand over every closing line");
    const std::string last = "YZ relayed " + std::to_string(input);
    vtest::offerSend(s.root, u"judges", "", last);
    std::array<std::string, kJudges> heard;
    const bool relayed = s.main.pumpUntil([&] {
        for (int j = 0; j < kJudges; ++j) {
            heard[j] += s.judges[j]->receiveNow();
            if (heard[j].find(framed(last)) == std::string::npos) {
                // Only the end is kept: a line split between two reads is still found.
                if (heard[j].size() > 4096)
                    heard[j].erase(0, heard[j].size() - 4096);
                return false;
            }
        }
        return true;
    });
    if (!relayed)
        vtest::fuzzFailure("the hub's relay did not reach every judge");
    return 0;
}
