/*
 * The tests drive a real pluginLog and then look at what it left in the working directory, mostly
 * by reading the file back as lines. The fixture fixes the clock and the time zone, so the stamps
 * and the dated file name can be spelled out exactly. A log is used in one order: openLog,
 * startWriter, the lines, then closeLog or the destructor. Lines are queued for a writer, so the
 * file is read only once the log has ended.
 */
#include "replay/plugin/pluginLog.h"

#include "tests/support/fakeSystemClock.h"
#include "tests/support/tempDir.h"
#include "tests/support/timeZone.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// 5 March 2024, 09:07:02.123 in UTC; the log stamps local time, so the zone is fixed to UTC.
const ULONGLONG kMorning = vtest::FakeSystemClock::ticks(2024, 3, 5, 9, 7, 2, 123);
// The name given to openLog plus the local date of kMorning; a clock moved past midnight would
// need another name.
const char* const kFile = "Hexley_20240305.log";

// onLog takes a va_list, as a C library's log callback does, and gets the log as an untyped
// pointer; this wrapper builds both from an ordinary call.
void libraryLine(pluginLog& log, int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    pluginLog::onLog(&log, level, format, arguments);
    va_end(arguments);
}

// The lines of the file without their "\r\n"; a line without it is kept whole, flagged.
std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string text = vtest::readFile(path);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        // "a\r\nb" gives "a" and then "UNENDED:b", so a torn last line fails a comparison instead
        // of passing as whole.
        if (end == std::string::npos) {
            lines.push_back("UNENDED:" + text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Steps over both end bytes; a text that ends in "\r\n" leaves start at its size, and no
        // empty last line is added.
        start = end + 2;
    }
    return lines;
}

class PluginLog : public testing::Test {
protected:
    vtest::TimeZone zone{"UTC0"};
    vtest::FakeSystemClock clock{kMorning};
};

} // namespace

TEST_F(PluginLog, InstancesOfOneDayAppendToOneFileEachWithItsStartLine)
{
    for (const char* text : {"first instance", "second instance"}) {
        pluginLog log;
        log.openLog(u"Hexley");
        log.startWriter();
        log.log(vcore::str(text));
        // The clock moves while the first log is still open, so its line must carry the time of
        // the log call even if the writer reaches it later.
        clock.setNow(kMorning + 10000000ull * 60); // a minute later
    }
    EXPECT_EQ(linesOf(kFile), (std::vector<std::string>{
                                  "09:07:02: RTSP starting loglevel=10",
                                  "09:07:02.123: first instance",
                                  "09:08:02: RTSP starting loglevel=10",
                                  "09:08:02.123: second instance",
                              }));
}

TEST_F(PluginLog, TheLibrarysLinesAboveTheLevelAreDropped)
{
    struct Row {
        int level;
        std::vector<std::string> kept;
    };
    // The level itself is still kept: at 20 the line of level 20 stays and the one of level 30
    // goes.
    const Row rows[] = {
        {0, {"level=0 error"}},
        {20, {"level=0 error", "level=10 notice", "level=13 picture", "level=20 information"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        // A log appends to the day's file, so without this the second row would also find the
        // first row's lines.
        std::filesystem::remove(kFile);
        {
            pluginLog log;
            log.setLogLevel(row.level);
            log.openLog(u"Hexley");
            log.startWriter();
            libraryLine(log, 0, "%s", "error");
            libraryLine(log, 10, "%s", "notice");
            libraryLine(log, 13, "%s", "picture");
            libraryLine(log, 20, "%s", "information");
            libraryLine(log, 30, "%s", "trace");
        }
        std::vector<std::string> kept;
        for (const std::string& line : linesOf(kFile)) {
            // The start line lacks this prefix and drops out of the comparison.
            const std::string prefix = "09:07:02.123:  --- rtsp-lib ---    MSG: ";
            if (line.rfind(prefix, 0) == 0)
                kept.push_back(line.substr(prefix.size()));
        }
        EXPECT_EQ(kept, row.kept);
    }
}

TEST_F(PluginLog, LongLinesAreCut)
{
    {
        pluginLog log;
        log.openLog(u"Hexley");
        log.startWriter();
        // The two routes have separate bounds: a library message keeps 255 of its 300 characters,
        // while logFormat keeps messageRoom - 1 of 3000.
        libraryLine(log, 0, "%s", std::string(300, 'L').c_str());
        log.logFormat(u"%s", vcore::str(std::string(3000, 'M').c_str()).getWStr());
    }
    const std::vector<std::string> lines = linesOf(kFile);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "09:07:02.123:  --- rtsp-lib ---    MSG: level=0 " + std::string(255, 'L'));
    EXPECT_EQ(lines[2], "09:07:02.123: " + std::string(pluginLog::messageRoom - 1, 'M'));
}

TEST_F(PluginLog, LinesOfSeveralThreadsAreWholeAndEachThreadsInOrder)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    {
        pluginLog log;
        log.openLog(u"Hexley");
        log.startWriter();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i)
                    log.logFormat(u"thread %d line %d of the writer test", t, i);
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    const std::regex whole(R"(09:07:02\.123: thread (\d) line (\d+) of the writer test)");
    // next[t] is the line number due from thread t. Threads may interleave freely, but each one's
    // numbers must run 0, 1, 2 and so on.
    std::vector<int> next(kThreads, 0);
    const std::vector<std::string> lines = linesOf(kFile);
    // The start line plus 4 * 500 lines makes 2001; a lost line shows here.
    ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, whole)) << "torn line: " << lines[i];
        const int t = std::stoi(m[1]);
        EXPECT_EQ(std::stoi(m[2]), next[t]) << "thread " << t << " out of order";
        // Counting resumes from the number found, so one gap is reported once and not for every
        // later line.
        next[t] = std::stoi(m[2]) + 1;
    }
}

TEST_F(PluginLog, LinesQueuedWhenTheLogEndsAreWritten)
{
    pluginLog log;
    log.openLog(u"Hexley");
    log.startWriter();
    for (int i = 0; i < 2000; ++i)
        log.logFormat(u"line %d", i);
    // closeLog must not return before the queue is on disk: the file is read straight after it,
    // while the log object still exists.
    log.closeLog();
    const std::vector<std::string> lines = linesOf(kFile);
    ASSERT_EQ(lines.size(), 2001u);
    EXPECT_EQ(lines.back(), "09:07:02.123: line 1999");
    // A line after the end goes nowhere.
    log.log(u"late");
    EXPECT_EQ(linesOf(kFile).size(), 2001u);
}

TEST_F(PluginLog, DirectWritesStayBetweenWholeLines)
{
    {
        pluginLog log;
        log.openLog(u"Hexley");
        log.startWriter();
        std::thread writer([&log] {
            for (int i = 0; i < 300; ++i)
                log.logFormat(u"queued %d", i);
        });
        // writeDirect gets no stamp and brings its own line end, so it must not land inside a line
        // of the writer.
        for (int i = 0; i < 300; ++i)
            log.writeDirect("direct\r\n");
        // The thread holds a reference to the log and has to end before the log does.
        writer.join();
    }
    // Only the wholeness of lines is checked; how direct and queued lines are ordered among each
    // other is left open.
    const std::regex whole(R"(direct|09:07:02: RTSP starting loglevel=10|09:07:02\.123: queued \d+)");
    for (const std::string& line : linesOf(kFile))
        EXPECT_TRUE(std::regex_match(line, whole)) << "torn line: " << line;
}

TEST_F(PluginLog, ALogThatCannotBeOpenedWritesNothing)
{
    // A folder where the file would be.
    std::filesystem::create_directory(kFile);
    pluginLog log;
    log.openLog(u"Hexley");
    log.startWriter();
    log.log(u"nowhere");
    log.closeLog();
    EXPECT_TRUE(std::filesystem::is_directory(kFile));
}
