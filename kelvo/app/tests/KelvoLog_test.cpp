/*
 * Sends hand-built commands to the log and compares Kelvo.log, read back from the working folder,
 * with the exact text expected. The fixture holds the time zone and the clock still, which is what
 * makes the stamps predictable. Constructing a log appends a dated header and each raw message
 * adds one stamped line, so tests that need an earlier state of the file prepare it before they
 * construct the log. The others count on no Kelvo.log being there when they start. Probe objects
 * around the log record which commands reach them.
 */
#include "kelvo/app/KelvoLog.h"

#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/tests/probe.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCmd.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/tempDir.h"
#include "tests/support/timeZone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>

using vtest::FakeSystemClock;
using vtest::Probe;

namespace {

// 5 March 2024, 09:07:03.045 UTC: 10:07:03.045 in Central Europe.
class MessageLog : public testing::Test {
protected:
    // The index travels as text, like the other two arguments, so a test can pass a hexadecimal,
    // negative or empty one.
    static uiCmd raw(const char16_t* type, const char16_t* index, const char16_t* line)
    {
        uiCmd cmd(vcore::str(u"zav_message_raw"));
        cmd.addArg(type);
        cmd.addArg(index);
        cmd.addArg(line);
        return cmd;
    }
    static std::string logText() { return vtest::readFile("Kelvo.log"); }

    vtest::TimeZone zone{vtest::kCentralEurope};
    FakeSystemClock clock{FakeSystemClock::ticks(2024, 3, 5, 9, 7, 3, 45)};
    // Local time in whole seconds, unlike the lines, which carry milliseconds. The blank before
    // the line end belongs to the format.
    const std::string header = "05.03.2024 10:07:03 ----------------- \r\n";
};

} // namespace

TEST_F(MessageLog, EachLineStampedAndLabelledBySender)
{
    struct Row {
        const char* name;
        const char16_t* type;
        const char16_t* index;
        const char16_t* line;
        const char* logged;
    };
    // The label is the type plus, for an index above zero, the index in at least two digits,
    // right-aligned in eight characters after one blank. So judge and 3 make judge03, seven
    // characters with one more blank in front, and 0x0A counts as 10. A longer label is not cut.
    const Row table[] = {
        {"calculation server", u"calc", u"0", u"PC", "10:07:03.045:     calc - PC\r\n"},
        {"judge with its number", u"judge", u"3", u"F 3 1", "10:07:03.045:  judge03 - F 3 1\r\n"},
        {"hexadecimal index", u"judge", u"0x0A", u"YH", "10:07:03.045:  judge10 - YH\r\n"},
        {"negative index", u"expert", u"-1", u"ZT 1", "10:07:03.045:   expert - ZT 1\r\n"},
        {"label longer than its field", u"monitorlink", u"2", u"x", "10:07:03.045: monitorlink02 - x\r\n"},
        {"missing index", u"cutter", u"", u"", "10:07:03.045:   cutter - \r\n"},
    };
    KelvoLog log(nullptr, u"");
    std::string expected = header;
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        uiCmd cmd = raw(row.type, row.index, row.line);
        log.command(&cmd);
        expected += row.logged;
        // The log is still open here, so each line must have reached the file by the time command
        // returns, with the earlier ones intact.
        EXPECT_EQ(logText(), expected);
    }
}

TEST_F(MessageLog, ClearLeavesOnlyAFreshHeader)
{
    KelvoLog log(nullptr, u"");
    uiCmd line = raw(u"calc", u"0", u"a line long enough to outlast the header");
    log.command(&line);
    // A later time tells the new header from the first one: 10:15:30 UTC is 11:15:30 local.
    clock.setNow(FakeSystemClock::ticks(2024, 3, 5, 10, 15, 30));
    // Upper case here and lower case in the test of the unopenable file: the command must work in
    // both spellings.
    uiCmd clear(vcore::str(u"LOG_CLEAR"));
    log.command(&clear);
    EXPECT_EQ(logText(), "05.03.2024 11:15:30 ----------------- \r\n");
    log.command(&line);
    EXPECT_EQ(logText(),
              "05.03.2024 11:15:30 ----------------- \r\n"
              "11:15:30.000:     calc - a line long enough to outlast the header\r\n");
}

TEST_F(MessageLog, RestartContinuesAfterEarlierLines)
{
    ASSERT_TRUE(vtest::writeFile("Kelvo.log", "earlier run\r\n"));
    KelvoLog log(nullptr, u"");
    EXPECT_EQ(logText(), "earlier run\r\n" + header);
}

TEST_F(MessageLog, UnicodeLogGetsUnicodeLines)
{
    // The two bytes are the little-endian UTF-16 byte order mark. A file that begins with it must
    // be continued in UTF-16, where U+0141 survives.
    ASSERT_TRUE(vtest::writeFile("Kelvo.log", std::string("\xFF\xFE", 2)));
    KelvoLog log(nullptr, u"");
    uiCmd cmd = raw(u"calc", u"0", u"\u0141odz");
    log.command(&cmd);
    const std::u16string lines = u"05.03.2024 10:07:03 ----------------- \r\n"
                                 u"10:07:03.045:     calc - \u0141odz\r\n";
    const std::string expected = std::string("\xFF\xFE", 2) +
                                 std::string(reinterpret_cast<const char*>(lines.data()), lines.size() * 2);
    EXPECT_EQ(logText(), expected);
}

TEST_F(MessageLog, ObservesWithoutConsuming)
{
    std::vector<std::u16string> seen;
    auto root = std::make_unique<Probe>(nullptr, u"name=\"root\"");
    // Made before the handler, so the command meets the log and its child first and the consuming
    // handler last.
    auto* log = new KelvoLog(root.get(), u"");
    auto* child = new Probe(log, u"name=\"inside\"", &seen);
    auto* handler = new Probe(root.get(), u"name=\"handler\"", &seen);
    // Only this probe is set to consume the message, so a true answer from the root shows that the
    // log let it pass.
    handler->consumes = {u"zav_message_raw"};
    uiCmd cmd = raw(u"judge", u"2", u"E 1 3A");
    EXPECT_TRUE(root->command(&cmd)) << "the answer of the handler behind the log";
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"inside", u"handler"}));
    EXPECT_NE(logText().find(" judge02 - E 1 3A\r\n"), std::string::npos);
    (void)child;

    root.reset();
    EXPECT_EQ(log->parent, nullptr) << "the log outlives its parent";
    uiCmd later = raw(u"calc", u"0", u"after");
    // With the root and its handler gone nothing consumes the message, yet the line is still
    // written.
    EXPECT_FALSE(log->command(&later));
    EXPECT_NE(logText().find("calc - after\r\n"), std::string::npos);
    delete log;
}

TEST_F(MessageLog, UnopenableFileLosesLinesButNotCommands)
{
    // A folder with the log's name keeps the file from being opened, even by a user with every
    // permission.
    ASSERT_EQ(::mkdir("Kelvo.log", 0755), 0);
    std::vector<std::u16string> seen;
    KelvoLog log(nullptr, u"");
    new Probe(&log, u"name=\"after\"", &seen);
    uiCmd cmd = raw(u"calc", u"0", u"PC");
    log.command(&cmd);
    uiCmd clear(vcore::str(u"log_clear"));
    log.command(&clear);
    // One entry for the message and one for the clear: both are passed on although neither could
    // touch a file.
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"after", u"after"}));
}

TEST_F(MessageLog, RegistryRowMakesTheLog)
{
    // A static initialiser runs once per process, so repeating the test does not register the
    // classes again. The comma operator keeps the order: the table is installed before its rows
    // are registered.
    static const bool registered = (kelvoUseClassTable(), uiRegisterStartupClasses(), true);
    (void)registered;
    std::unique_ptr<uiObject> made(uiCreateObject(u"kelvolog", nullptr, u""));
    ASSERT_NE(made, nullptr);
    // Found by a lower-case name, the object still reports its own spelling, and isA ignores case
    // too.
    EXPECT_EQ(std::u16string(made->className()), u"KelvoLog");
    EXPECT_TRUE(made->isA(u"KELVOLOG"));
    EXPECT_TRUE(made->isA(u"uiObject"));
    EXPECT_FALSE(made->isA(u"uiWidget"));
}
