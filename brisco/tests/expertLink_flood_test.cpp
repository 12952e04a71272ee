// The cutter serving expert stations while one of them takes nothing: the others get every
// message, the cutter's main thread answers a touch meanwhile, the silent station's connection
// ends once its time is up, and once it reads again it connects again and gets what follows.

#include "brisco/expertLink.h"

#include "brisco/tests/linkFixture.h"
#include "tests/support/floodedLink.h"
#include "tests/support/touchPad.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using btest::LinkTest;

TEST_F(LinkTest, ExpertStationsGetEveryMessageWhileOneTakesNothing)
{
    settings.logging = false; // a session log of half a million lines proves nothing here
    start();
    vtest::TouchPad pad(960, 40);
    ASSERT_TRUE(pad.valid());

    vtest::FloodedLink flood;
    flood.port = port();
    flood.serves = [&](int peers) {
        return vtest::pumpUntil([&] { return link->expertCount() == static_cast<size_t>(peers); });
    };
    flood.prepare = [&] {
        vnet::netPort& server = link->expertPort();
        for (uint32_t i = 0; i < server.clientCount(); ++i)
            if (const std::shared_ptr<vnet::netPort> c = server.client(i))
                c->setBufferSize(16384);
    };
    flood.send = [&](const std::string& text) { link->send(vcore::str(std::u16string(text.begin(), text.end()).c_str())); };
    flood.wire = [](const std::string& text) { return "\x02" + text + "\x03"; };
    flood.pump = [] { vtest::pump(); };
    flood.touch = [&] { pad.touch(); };
    flood.touched = [&] { return pad.touches() > 0; };
    ASSERT_NO_FATAL_FAILURE(vtest::floodPastASilentPeer(flood));
}

} // namespace
