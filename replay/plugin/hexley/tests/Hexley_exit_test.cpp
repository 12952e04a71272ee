// The hosts never call _cleanup@0 when they end: a process that ends with the plug-in's live
// stream, a recording and a replay running still ends cleanly.

#include "replay/plugin/hexley/tests/hexleyHost.h"

#include "tests/support/rinkStation.h"
#include "tests/support/rtsp/rtspTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

TEST(HexleyHostEnd, AHostThatEndsWithoutCleanupExitsWithZeroAndNoSanitizerReport)
{
    vtest::RtspTestServer camera;
    ASSERT_FALSE(hexleytest::servedStream().path.empty()) << "the H.264 encoder is missing";
    ASSERT_TRUE(camera.start(hexleytest::servedStream().path)) << "the test RTSP server did not come up";
    vtest::RinkStation host("host", "hexley_exit_host");
    ASSERT_TRUE(host.writeFile("rtsp.ini", "[rtsp]\nstream1 = " + camera.url("file") + "\nfps = 25\n"));
    ASSERT_TRUE(host.start());
    const auto code = host.waitExit(std::chrono::minutes(2));
    const std::string errors = host.file("stderr.txt");
    EXPECT_NE(host.output().find("replaying reached"), std::string::npos) << host.output();
    EXPECT_EQ(code, 0) << host.output() << errors;
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
}
