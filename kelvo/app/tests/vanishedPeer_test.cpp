// Stations that lose each other without a word: the judges' hub and a judge's link on two networks
// joined by one cable, which the test pulls far away from both (no close, no reset, no error
// reaches either side), and puts back.

#include "framework/win/app.h"
#include "kelvo/app/ZAVCommClient.h"
#include "kelvo/app/ZAVCommMapper.h"
#include "kelvo/app/tests/stationWindow.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "tests/support/cutCable.h"
#include "tests/support/fakeNetResolver.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kJudgeAddress = 0x0A440001; // 10.68.0.1
constexpr uint32_t kExpertAddress = 0x0A440002; // 10.68.0.2

// A peer gone without a close must be found within 15 s; the wait allows for a loaded machine.
constexpr std::chrono::seconds kFound{45};
// A judge connects again within 30 s once its expert serves again.
constexpr std::chrono::seconds kBack{30};

class VanishedPeer : public vtest::StationWindow {
protected:
    bool pumpFor(std::chrono::seconds deadline, const std::function<bool()>& condition)
    {
        return vtest::waitFor(condition, deadline, [] { vwin::processEvents(5); });
    }

    vtest::FakeNetResolver machine;
};

} // namespace

TEST_F(VanishedPeer, HubFreesTheSeatAndTheJudgeConnectsAgainOnceTheExpertServesAgain)
{
    vtest::CutCable cable(kJudgeAddress, kExpertAddress);
    if (!cable.failure().empty())
        GTEST_SKIP() << "no networks of the test's own: " << cable.failure();

    // The expert station's hub lives on the far network, with the threads its ports start.
    std::unique_ptr<ZAVCommMapper> hub;
    {
        vtest::CutCable::farSide far(cable);
        ASSERT_TRUE(far.entered());
        hub = std::make_unique<ZAVCommMapper>(
            root.get(), u"q7=\"\" type=\"judge\" index=\"0\" judges=\"1\" panelA=\"0\" q7port=\"0\" "
                        u"q7broadcast=\"127.255.255.255\" q7source=\"127.0.0.2\"");
        hub->update(uiUpdate(u"completed"));
        uiCmd select{vcore::str(u"zav_expert_comm")};
        select.addArg(u"panelA");
        hub->command(&select);
        ASSERT_TRUE(hub->serverPort().connected());
    }
    const std::string attributes = "type=\"expert\" index=\"1\" ip=\"10.68.0.2\" port=\"" +
                                   std::to_string(hub->serverPort().port()) + "\"";
    auto judge = std::make_unique<ZAVCommClient>(root.get(), std::u16string(attributes.begin(), attributes.end()).c_str());
    judge->update(uiUpdate(u"completed"));
    ASSERT_TRUE(pumpUntil([&] { return judge->mainPort().connected(); }));
    ASSERT_TRUE(judge->send(vcore::str(u"YJ01"), true));
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"judge", u"1"}, 1));
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"expert", u"1"}, 1));

    // The cable goes while both are silent: neither has anything to send that could fail.
    ASSERT_TRUE(cable.cut());
    EXPECT_TRUE(pumpFor(kFound, [&] { return count(u"info", {u"zav_connection", u"0", u"judge", u"1"}) == 1; }))
        << "the hub kept the seat of a station that is gone";
    EXPECT_TRUE(pumpFor(kFound, [&] { return count(u"info", {u"zav_connection", u"0", u"expert", u"1"}) == 1; }))
        << "the judge stayed on a connection to an expert that is gone";

    // The expert serves again: the judge's link is back by itself, takes its seat, and carries
    // lines both ways.
    ASSERT_TRUE(cable.mend());
    ASSERT_TRUE(pumpFor(kBack, [&] { return count(u"info", {u"zav_connection", u"1", u"expert", u"1"}) == 2; }))
        << "the judge did not connect again";
    ASSERT_TRUE(pumpUntil([&] { return judge->mainPort().connected(); }));
    ASSERT_TRUE(judge->send(vcore::str(u"YJ01"), true));
    ASSERT_TRUE(waitCount(u"info", {u"zav_connection", u"1", u"judge", u"1"}, 2));
    uiCmd toJudge{vcore::str(u"zav_message_send")};
    toJudge.addArg(u"judge");
    toJudge.addArg(u"1");
    toJudge.addArg(u"M0101 5.00");
    EXPECT_TRUE(hub->command(&toJudge));
    EXPECT_TRUE(waitCount(u"zav_message_raw", {u"expert", u"1", u"M0101 5.00"}, 1));
    ASSERT_TRUE(judge->send(vcore::str(u"M0102 4.75"), true));
    EXPECT_TRUE(waitCount(u"zav_message_raw", {u"judge", u"0", u"M0102 4.75"}, 1));

    judge.reset();
    hub.reset();
}
