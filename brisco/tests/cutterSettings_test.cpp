/*
 * Reads the settings from dvcutter.ini under three conditions: no file, a file with some of the
 * keys, and a file that is too large. The file is found by its bare name, so each test writes it,
 * or leaves it out, before calling read().
 */
#include "brisco/cutterSettings.h"

#include "tests/support/standardError.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(CutterSettings, MissingFileGivesTheDefaults)
{
    // Nothing is written first, so this needs a directory without a dvcutter.ini. A changed
    // default has to be changed here too.
    const cutterSettings s = cutterSettings::read();
    EXPECT_TRUE(s.netInfo);
    EXPECT_TRUE(s.logging);
    EXPECT_TRUE(s.oneSetButton);
    EXPECT_FALSE(s.fullScreen);
    EXPECT_FALSE(s.wideVideo);
    EXPECT_EQ(s.zavIp, u"");
    EXPECT_EQ(s.zavPort, 1010);
    EXPECT_EQ(s.zavUdp, 1888);
    EXPECT_EQ(s.zavUdpAddr, u"255.255.255.255");
    EXPECT_EQ(s.recFrames, 50);
    EXPECT_EQ(s.playFrames, 50);
    EXPECT_EQ(s.playDelay, 100);
    EXPECT_EQ(s.maxFileSize, 15000);
    EXPECT_EQ(s.dvFile, u"temp.dv");
    EXPECT_EQ(s.deinterlace, 0);
    EXPECT_EQ(s.input, 0);
}

TEST(CutterSettings, KeysOfTheFileReplaceTheDefaults)
{
    // The switches are spelled in several ways on purpose: 0 and "no" turn one off, 1 and "ON"
    // turn one on.
    ASSERT_TRUE(vtest::writeFile("dvcutter.ini", "[gui]\r\n"
                                                 "netinfo = 0\r\n"
                                                 "logging = no\r\n"
                                                 "onesetbutton = 0\r\n"
                                                 "fullscreen = 1\r\n"
                                                 "widevideo = ON\r\n"
                                                 "[zav]\r\n"
                                                 "ip = 10.0.0.5\r\n"
                                                 "port = 0x3F3\r\n"
                                                 "udp = 2888\r\n"
                                                 "udpaddr = 127.255.255.255\r\n"
                                                 "[dv]\r\n"
                                                 "recframes = 75\r\n"
                                                 "file = \"D:\\rec\\cut.dv\"\r\n"
                                                 "input = 1\r\n"));
    const cutterSettings s = cutterSettings::read();
    EXPECT_FALSE(s.netInfo);
    EXPECT_FALSE(s.logging);
    EXPECT_FALSE(s.oneSetButton);
    EXPECT_TRUE(s.fullScreen);
    EXPECT_TRUE(s.wideVideo);
    EXPECT_EQ(s.zavIp, u"10.0.0.5");
    // The port is given in hexadecimal: 0x3F3 is 3 * 256 + 15 * 16 + 3 = 1011.
    EXPECT_EQ(s.zavPort, 1011);
    EXPECT_EQ(s.zavUdp, 2888);
    EXPECT_EQ(s.zavUdpAddr, u"127.255.255.255");
    EXPECT_EQ(s.recFrames, 75);
    // The file has no playframes key, so the default stays although its section is present.
    EXPECT_EQ(s.playFrames, 50);
    // The quotes around the value are removed, and the backslashes are kept as plain characters.
    EXPECT_EQ(s.dvFile, u"D:\\rec\\cut.dv");
    EXPECT_EQ(s.input, 1);
}

// A file beyond the bounds of a settings file is named once and read as a missing one; it stays
// as it is.
TEST(CutterSettings, AFileBeyondItsBoundsGivesTheDefaults)
{
    // The padding alone is 1048576 bytes, so the 35 bytes of keys before it push the file over the
    // limit. The keys stand first so that a reader which merely stopped at the limit would still
    // pick them up and fail the checks below.
    const std::string bytes = "[zav]\r\nip = 10.0.0.5\r\nport = 1011\r\n" + std::string(1024 * 1024, ';');
    ASSERT_TRUE(vtest::writeFile("dvcutter.ini", bytes));
    // The capture has to be in place before read(), which writes the message.
    vtest::StandardError captured;
    const cutterSettings s = cutterSettings::read();
    EXPECT_EQ(s.zavIp, u"");
    EXPECT_EQ(s.zavPort, 1010);
    // Comparing the whole captured text also shows that the message came only once.
    EXPECT_EQ(captured.text(), "\"dvcutter.ini\" is not read: it is larger than 1048576 bytes\n");
    EXPECT_EQ(vtest::readFile("dvcutter.ini"), bytes);
}

} // namespace
