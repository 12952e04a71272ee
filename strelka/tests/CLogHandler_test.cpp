#include "strelka/CLogHandler.h"

#include "strelka/CLive555UsageEnv.h"
#include "strelka/CLogHandlerTable.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/exitWhileWorking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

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

    Received toA;
    Received toB;
    a.record()->set(&Received::onLog, &toA);
    b.record()->set(&Received::onLog, &toB);
    log(a.record(), 20, "stream %d started", 1);
    log(b.record(), 0, "player %s", "opened");

    EXPECT_EQ(toA.lines, std::vector<std::string>{"stream 1 started"});
    EXPECT_EQ(toB.lines, std::vector<std::string>{"player opened"});
}

// A caller may start a stream before it sets its callback, and the stream's first lines come at
// once: they wait for the callback and reach it first, in order, with their levels.
TEST(LogHandler, LinesBeforeTheCallbackReachItWhenItIsSet)
{
    LogCapture capture;
    CLogHandler record;
    log(&record, 20, "connectToUrl(%s) called!\n", "rtsp://cube/1");
    log(&record, 0, "First frame");
    record.set(&LogCapture::onLog, &capture);
    log(&record, 30, "later");
    // Taken away and set again: what came between waits for the next callback.
    record.set(nullptr, nullptr);
    log(&record, 10, "between");
    LogCapture next;
    record.set(&LogCapture::onLog, &next);

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::pair<int, const char*> expected[] = {
        {20, "connectToUrl(rtsp://cube/1) called!\n"}, {0, "First frame"}, {30, "later"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].level, expected[i].first);
        EXPECT_EQ(lines[i].text, expected[i].second);
        EXPECT_EQ(lines[i].format, "%s");
    }
    EXPECT_EQ(next.texts(10), std::vector<std::string>{"between"});
}

// A record nobody ever gives a callback holds no more than its bounds: the first lines are
// kept, and the callback learns how many came after them.
TEST(LogHandler, KeptLinesAreBoundedAndTheRestCounted)
{
    const struct {
        const char* name;
        size_t lines;
        size_t size;
        size_t kept;
    } rows[] = {
        {"a few short lines", 10, 20, 10},
        {"many short lines", CLogHandler::keptLines + 44, 20, CLogHandler::keptLines},
        {"long lines", 40, CLogHandler::keptBytes / 8, 8},
        {"one line beyond every bound", 3, CLogHandler::keptBytes + 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CLogHandler record;
        for (size_t i = 0; i < row.lines; ++i) {
            std::string text = std::to_string(i) + ":";
            text.resize(row.size, 'x');
            log(&record, 13, "%s", text.c_str());
        }
        LogCapture capture;
        record.set(&LogCapture::onLog, &capture);
        const auto kept = capture.texts(13);
        ASSERT_EQ(kept.size(), row.kept);
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i].rfind(std::to_string(i) + ":", 0), 0u) << "the first lines, in order";
        const auto notes = capture.texts(10);
        if (row.kept == row.lines) {
            EXPECT_TRUE(notes.empty());
        } else {
            const std::string dropped = "CLogHandler::set() -> " + std::to_string(row.lines - row.kept) +
                                        " earlier lines dropped!\n";
            EXPECT_EQ(notes, std::vector<std::string>{dropped});
            EXPECT_EQ(capture.lines().back().text, dropped) << "told after the kept lines";
        }
    }
}

// Threads log while the callback is set: each thread's lines reach it in the order they were
// emitted, none twice, and every one either arrives or is counted as dropped.
TEST(LogHandler, ACallbackSetWhileThreadsLogSeesEveryLineInOrder)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 5000;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        CLogHandler record;
        LogCapture capture;
        std::atomic<int> running{0};
        std::vector<std::thread> loggers;
        for (int t = 0; t < kThreads; ++t) {
            loggers.emplace_back([&, t] {
                ++running;
                for (int i = 0; i < kLines; ++i)
                    log(&record, 20, "%d %d", t, i);
            });
        }
        while (running < kThreads)
            std::this_thread::yield();
        record.set(&LogCapture::onLog, &capture);
        for (auto& logger : loggers)
            logger.join();

        int last[kThreads];
        std::fill(std::begin(last), std::end(last), -1);
        uint64_t received = 0;
        for (const std::string& text : capture.texts(20)) {
            int t = -1;
            int i = -1;
            ASSERT_EQ(std::sscanf(text.c_str(), "%d %d", &t, &i), 2) << text;
            ASSERT_TRUE(t >= 0 && t < kThreads) << text;
            ASSERT_GT(i, last[t]) << "thread " << t << " out of order";
            last[t] = i;
            ++received;
        }
        uint64_t dropped = 0;
        for (const std::string& note : capture.texts(10))
            dropped += std::strtoull(note.c_str() + std::strlen("CLogHandler::set() -> "), nullptr, 10);
        EXPECT_EQ(received + dropped, uint64_t{kThreads} * kLines);
    }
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
