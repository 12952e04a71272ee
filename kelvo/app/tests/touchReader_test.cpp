// The client's test build touches what a user could touch: the press goes in where the desktop's
// clicks come in, so only an object shown on top at that point reacts.

#include "kelvo/app/tests/peerServer.h"
#include "tests/support/rinkStation.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

TEST(TouchReader, TouchesPressWhereAUserWould)
{
    vtest::PeerServer calc;
    ASSERT_TRUE(calc.listening());
    vtest::RinkStation station("station");
    ASSERT_TRUE(station.setLayout(
        "<uiWidget name=\"root\">\n"
        "  <ZAVCommClient type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" + std::to_string(calc.port()) + "\" />\n"
        "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
        "    <uiButton name=\"send\" x=\"0.1\" y=\"0.1\" width=\"0.3\" height=\"0.2\" cmd=\"zav_message_send calc 0 YMSent\" />\n"
        "    <uiButton name=\"covered\" x=\"0.5\" y=\"0.1\" width=\"0.3\" height=\"0.2\" cmd=\"zav_message_send calc 0 YMCovered\" />\n"
        "    <uiButton name=\"cover\" x=\"0.45\" y=\"0.05\" width=\"0.4\" height=\"0.3\" color=\"0x000000\" />\n"
        "  </uiPanel>\n"
        "  <uiPanel name=\"second\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x402A58\">\n"
        "    <uiButton name=\"hidden\" x=\"0.1\" y=\"0.6\" width=\"0.3\" height=\"0.2\" cmd=\"zav_message_send calc 0 YMHidden\" />\n"
        "  </uiPanel>\n"
        "</uiWidget>\n"));
    ASSERT_TRUE(station.start());
    ASSERT_TRUE(vtest::waitFor([&] { return calc.accepted() == 1 || !station.running(); }, std::chrono::seconds(90)));
    ASSERT_TRUE(station.running()) << station.file("stderr.txt");

    ASSERT_TRUE(station.touch("nothing"));
    ASSERT_TRUE(station.touch("hidden")) << "on a panel that is not shown";
    ASSERT_TRUE(station.touch("covered")) << "under an object on top of it";
    ASSERT_TRUE(station.touch("send", 1.5, 0.5)) << "beside the button";
    ASSERT_TRUE(station.touch("send", 0.2, 0.8));
    // Touches run in their order: once the last has sent, the others have had their turn.
    EXPECT_TRUE(vtest::waitFor([&] { return !calc.received().empty(); }, std::chrono::seconds(90)));
    EXPECT_EQ(calc.received(), "YMSent\r\n");
    EXPECT_EQ(station.outputCount("touch nothing: nothing to touch\n"), 1u);
    EXPECT_EQ(station.outputCount("touch "), 5u) << station.output();
}

// Keys go in where the desktop's keys come in: to the focused main window and so, once a panel
// is up, to that panel only.
TEST(TouchReader, KeysPressWhereAUserWould)
{
    vtest::PeerServer calc;
    ASSERT_TRUE(calc.listening());
    vtest::RinkStation station("station");
    ASSERT_TRUE(station.setLayout(
        "<uiWidget name=\"root\">\n"
        "  <ZAVCommClient type=\"calc\" index=\"0\" ip=\"127.0.0.1\" port=\"" + std::to_string(calc.port()) + "\" />\n"
        "  <uiPanel name=\"MAIN\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x1E3250\">\n"
        "    <uiButton name=\"next\" x=\"0.1\" y=\"0.1\" width=\"0.3\" height=\"0.2\" cmd=\"panel second\" />\n"
        "    <uiHotkey key=\"F5\" cmd=\"zav_message_send calc 0 YMMain\" />\n"
        "  </uiPanel>\n"
        "  <uiPanel name=\"second\" show=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x402A58\">\n"
        "    <uiHotkey key=\"F6\" cmd=\"zav_message_send calc 0 YMSecond\" />\n"
        "  </uiPanel>\n"
        "</uiWidget>\n"));
    ASSERT_TRUE(station.start());
    ASSERT_TRUE(vtest::waitFor([&] { return calc.accepted() == 1 || !station.running(); }, std::chrono::seconds(90)));
    ASSERT_TRUE(station.running()) << station.file("stderr.txt");

    ASSERT_TRUE(station.touch("next"));
    ASSERT_TRUE(station.send("key NOSUCHKEY"));
    ASSERT_TRUE(station.send("key F5")) << "a key of the panel that went";
    ASSERT_TRUE(station.send("key F6"));
    // Keys and touches run in their order: once the last has sent, the others have had their turn.
    EXPECT_TRUE(vtest::waitFor([&] { return !calc.received().empty(); }, std::chrono::seconds(90)));
    EXPECT_EQ(calc.received(), "YMSecond\r\n");
    EXPECT_EQ(station.outputCount("key NOSUCHKEY: unknown\n"), 1u) << station.output();
    EXPECT_EQ(station.outputCount("key F5\n"), 1u) << station.output();
}
