#include "strelka/CLogHandler.h"

#include "strelka/CLive555UsageEnv.h"
#include "strelka/CLogHandlerTable.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/exitWhileWorking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using strelkatest::LogCapture;

namespace {

struct Received {
    std::vector<std::string> lines;
    static void onLog(void* user, int, const char* format, va_list arguments)
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        static_cast<Received*>(user)->lines.push_back(text);
    }
};

// Stands for a facade instance: only its address matters to the table.
struct Instance {
    Instance() { CLogHandlerTable::registerInstance(this); }
    ~Instance() { CLogHandlerTable::unregisterInstance(this); }
    CLogHandler* record() const { return CLogHandlerTable::lookup(this); }
};

} // namespace

TEST(LogHandler, EachInstanceLogsToItsOwnCallback)
{
    Instance a;
    Instance b;
    ASSERT_NE(a.record(), nullptr);
    ASSERT_NE(a.record(), b.record());

    // Before a callback is set, lines vanish without harm.
    log(a.record(), 0, "lost %d", 1);

    Received toA;
    Received toB;
    a.record()->set(&Received::onLog, &toA);
    b.record()->set(&Received::onLog, &toB);
    log(a.record(), 20, "stream %d started", 1);
    log(b.record(), 0, "player %s", "opened");

    EXPECT_EQ(toA.lines, std::vector<std::string>{"stream 1 started"});
    EXPECT_EQ(toB.lines, std::vector<std::string>{"player opened"});
}

TEST(LogHandler, RecordLivesFromRegistrationToRemoval)
{
    static const int instance = 0;
    EXPECT_EQ(CLogHandlerTable::lookup(&instance), nullptr);
    CLogHandler* record = CLogHandlerTable::registerInstance(&instance);
    EXPECT_EQ(CLogHandlerTable::lookup(&instance), record);
    CLogHandlerTable::unregisterInstance(&instance);
    EXPECT_EQ(CLogHandlerTable::lookup(&instance), nullptr);
    // No record, no delivery and no failure.
    log(nullptr, 0, "nobody listens");
}

TEST(LogHandler, LinesReachTheCallerAsTextNeverAsAFormat)
{
    LogCapture capture;
    const char* url = "rtsp://cube/stream%20one%s%n";
    log(capture.handler(), 20, "CLive555RtspClientCtrl::connectToUrl(%s) called!\n", url);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].format, "%s");
    EXPECT_EQ(lines[0].text,
              "CLive555RtspClientCtrl::connectToUrl(rtsp://cube/stream%20one%s%n) called!\n");
    EXPECT_EQ(lines[0].level, 20);
}

TEST(LogHandler, CallbackAndUserValueChangeTogether)
{
    // Each user value carries the callback it belongs to; a mixed pair would be caught.
    struct Pair {
        int id;
        std::atomic<int> mixed{0};
    };
    static Pair first{1};
    static Pair second{2};
    auto onFirst = [](void* user, int, const char*, va_list) {
        if (static_cast<Pair*>(user)->id != 1)
            ++first.mixed;
    };
    auto onSecond = [](void* user, int, const char*, va_list) {
        if (static_cast<Pair*>(user)->id != 2)
            ++second.mixed;
    };
    CLogHandler record;
    std::atomic<bool> stop{false};
    std::thread logger([&] {
        while (!stop)
            log(&record, 30, "tick");
    });
    for (int i = 0; i < 2000; ++i) {
        record.set(onFirst, &first);
        record.set(onSecond, &second);
    }
    stop = true;
    logger.join();
    EXPECT_EQ(first.mixed + second.mixed, 0);
}

// A host may end its process without deleting its facade, a player still logging: the table and
// the record stay valid while the library's globals are taken down.
TEST(LogHandler, ARecordLoggedToWhileTheProcessEndsStaysValid)
{
    static const int instance = 0;
    EXPECT_EXIT(
        {
            CLogHandlerTable::registerInstance(&instance)->set([](void*, int, const char*, va_list) {}, nullptr);
            vtest::exitWhileWorking([] {
                CLogHandler* record = CLogHandlerTable::lookup(&instance);
                if (!record)
                    std::_Exit(3);
                log(record, 30, "still playing");
            });
        },
        testing::ExitedWithCode(0), "");
}

TEST(UsageEnv, EachPieceIsOneLevelZeroLine)
{
    LogCapture capture;
    CLive555UsageEnv* env = CLive555UsageEnv::createNew(capture.handler());
    ASSERT_NE(env, nullptr);
    const char* none = nullptr;
    *env << "[URL:\"rtsp://cube/1\"]: " << "Failed to get a SDP description: " << "404 %s"
         << "\n";
    *env << -5 << 7u << 2.5 << none;
    env->reclaim();

    const std::vector<std::string> expected = {"[URL:\"rtsp://cube/1\"]: ",
                                               "Failed to get a SDP description: ",
                                               "404 %s",
                                               "\n",
                                               "-5",
                                               "7",
                                               "2.500000",
                                               "(NULL)"};
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i]);
        EXPECT_EQ(lines[i].level, 0);
        EXPECT_EQ(lines[i].format, "%s");
    }
}

TEST(UsageEnv, KeepsTheLastResultMessage)
{
    CLive555UsageEnv* env = CLive555UsageEnv::createNew(nullptr);
    EXPECT_STREQ(env->getResultMsg(), "");
    env->setResultMsg("connection refused");
    EXPECT_STREQ(env->getResultMsg(), "connection refused");
    testing::internal::CaptureStderr();
    *env << "no record: " << 3 << "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no record: 3\n");
    env->reclaim();
}
