/*
 * Checks the command log in Kelvo.logx and the log_clear command against real files, with the
 * clock held at a fixed moment so whole lines can be compared. The log is static state of
 * uiScoreBase, opened and closed through static calls, so it outlives a single station and the
 * fixtures close it at teardown. The first tests drive that interface directly; the later ones
 * start a station, give it commands and look at what it wrote or removed.
 */
#include "kelvo/scoring/uiScoreBase.h"

#include "framework/extras/tests/modalScript.h"
#include "framework/extras/tests/widgetInput.h"
#include "kelvo/scoring/tests/controller.h"
#include "platform/user/input.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/tempDir.h"
#include "tests/support/timeZone.h"

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vtest::FakeSystemClock;

// Closes the log before the base fixture is torn down, because the open log belongs to the class
// and would otherwise carry over into the next test.
class CommandLog : public vtest::Controller {
protected:
    void TearDown() override
    {
        uiScoreBase::closeLog();
        vtest::Controller::TearDown();
    }

    vtest::TimeZone zone{"UTC0"};
    // The 456 milliseconds show that stamps are cut to hundredths and not rounded: the expected
    // lines carry 09:07:02.45, not .46.
    FakeSystemClock clock{FakeSystemClock::ticks(2024, 3, 5, 9, 7, 2, 456)};
};

uiCmd command(const char16_t* text)
{
    return uiCmd(vcore::str(text));
}

} // namespace

// Each row gives the file's content before openLog and the exact content after it. With today at
// 05.03.2024, a first line dated 04.03.2024 loses the whole file, while one dated 05.03.2024 keeps
// it and gets a blank line and a second heading behind it.
TEST_F(CommandLog, DayOfTheFirstLineDecidesBetweenReplacingAndAppending)
{
    struct Row {
        const char* name;
        std::string before;
        std::string after;
    } rows[] = {
        {"no file", "", "05.03.2024 09:07:02 -----------Starting-----------\r\n"},
        {"yesterday's file is replaced", "04.03.2024 22:00:00 -----------Starting-----------\r\nold\r\n",
         "05.03.2024 09:07:02 -----------Starting-----------\r\n"},
        {"today's file is continued", "05.03.2024 08:00:00 -----------Starting-----------\r\nearlier\r\n",
         "05.03.2024 08:00:00 -----------Starting-----------\r\nearlier\r\n"
         "\r\n05.03.2024 09:07:02 -----------Starting-----------\r\n"},
        // The numbers of the line replace those of today: a line without any is today's.
        {"a first line without a date", "\r\nrest\r\n",
         "\r\nrest\r\n\r\n05.03.2024 09:07:02 -----------Starting-----------\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row left the log open, so it is closed before its file is removed and the
        // next openLog has to read the file afresh.
        uiScoreBase::closeLog();
        ::unlink("Kelvo.logx");
        if (!row.before.empty()) {
            ASSERT_TRUE(vtest::writeFile("Kelvo.logx", row.before));
        }
        uiScoreBase::openLog();
        ASSERT_TRUE(uiScoreBase::logOpen());
        EXPECT_EQ(vtest::readFile("Kelvo.logx"), row.after);
    }
}

// Arguments are joined by commas inside brackets, so "zav_component_changed 3 1.5" becomes
// "zav_component_changed (3,1.5)", and a line without arguments keeps empty brackets.
TEST_F(CommandLog, CommandLinesStampedToTheHundredthAndTheDayChangeKeepsTheFile)
{
    uiScoreBase::openLog();
    uiCmd plain = command(u"zav_help");
    uiScoreBase::logCommand(plain);
    uiCmd withArgs = command(u"zav_component_changed 3 1.5");
    uiScoreBase::logCommand(withArgs);
    // These three must leave no trace in the file: the match on anim ignores case, and so does the
    // one on info.
    for (const char16_t* quiet : {u"anim", u"ANIM", u"Info zav_header x"}) {
        uiCmd c = command(quiet);
        uiScoreBase::logCommand(c);
    }
    // Midnight passes while the log is open. The next line is stamped 00:00:01.00, as 9
    // milliseconds are less than a hundredth, and the earlier day's lines stay, because the day is
    // compared only on opening.
    clock.setNow(FakeSystemClock::ticks(2024, 3, 6, 0, 0, 1, 9));
    uiScoreBase::logText(vcore::str(u"content closed"));
    // Closing writes the end heading, which has no date in front of it and is followed by a blank
    // line.
    uiScoreBase::closeLog();
    // Nothing is written while the log is closed.
    uiScoreBase::logText(vcore::str(u"lost"));
    EXPECT_EQ(vtest::readFile("Kelvo.logx"),
              "05.03.2024 09:07:02 -----------Starting-----------\r\n"
              "09:07:02.45: zav_help ()\r\n"
              "09:07:02.45: zav_component_changed (3,1.5)\r\n"
              "00:00:01.00: content closed ()\r\n"
              " -----------End-----------\r\n\r\n");
}

TEST_F(CommandLog, ControllerLogsWhatItReceives)
{
    start(u"judge3");
    give(u"zav_element_selected 4");
    // The file is read while the log is still open, so a logged line must already have reached the
    // disk when the command returns.
    const std::string log = vtest::readFile("Kelvo.logx");
    EXPECT_NE(log.find("09:07:02.45: zav_element_selected (4)\r\n"), std::string::npos);
    // The two commas enclose an empty argument, which keeps its place in the logged line.
    EXPECT_NE(log.find("zav_message_send (expert,,YJ03)\r\n"), std::string::npos);
    EXPECT_EQ(log.find("info ("), std::string::npos);
}

// With the question answered by no, one question is asked and the log file stays.
TEST_F(CommandLog, CleanUpAsksFirst)
{
    start(u"judge3");
    ASSERT_TRUE(vtest::writeFile("a.log", "x"));
    answer(false);
    give(u"log_clear");
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(vcore::file::exist(u"a.log"));
}

// The warning the station really shows, answered by keys as the official would.
class RealWarning : public vtest::Controller {
protected:
    void TearDown() override
    {
        uiScoreBase::closeLog();
        vtest::Controller::TearDown();
    }
};

// The rows share one station and one window. Return must remove a.log and Escape must leave it,
// which shows that closing the warning without a choice counts as a refusal.
TEST_F(RealWarning, CleanUpAnsweredByKeys)
{
    // Return takes the focused first button, "Yes"; Escape answers nothing.
    struct Row {
        const char* name;
        UINT key;
        bool removed;
    };
    const Row rows[] = {{"yes by return", VK_RETURN, true}, {"escape", VK_ESCAPE, false}};
    start(u"judge3");
    // The station's window shows itself through its queue; asked before, its showing would take
    // the focus from the question.
    ASSERT_TRUE(vtest::pumpUntil([&] { return IsWindowVisible(root->winId()) != FALSE; }));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written again for each row, since the row answered by yes deletes it.
        ASSERT_TRUE(vtest::writeFile("a.log", "x"));
        // The script is set up before the command because the warning waits for its answer inside
        // give, where the test itself can no longer press a key.
        vtest::ModalScript script([&] { vtest::tapKey(row.key); });
        give(u"log_clear");
        EXPECT_TRUE(script.ran()) << "the warning was shown";
        EXPECT_EQ(vcore::file::exist(u"a.log"), !row.removed);
    }
}

// Covers what an accepted clean-up may touch: logs, dumps and .dv recordings go, even a recording
// that is a folder with content, while other files stay. Links are removed as links, so nothing
// outside the working folder is lost.
TEST_F(CommandLog, CleanUpRemovesLogsAndRecordingsButNoLinkTargetAndNoOpenRecording)
{
    vtest::TempDir outside("scoring-outside");
    ASSERT_TRUE(vtest::writeFile(outside.file("target.log"), "keep"));
    ASSERT_TRUE(vtest::writeFile(outside.file("inner.txt"), "keep"));
    start(u"judge3");
    ASSERT_TRUE(vtest::writeFile("a.log", "x"));
    ASSERT_TRUE(vtest::writeFile("crash.mdmp", "x"));
    ASSERT_TRUE(vtest::writeFile("keep.txt", "x"));
    ASSERT_EQ(::mkdir("take.dv", 0700), 0);
    ASSERT_TRUE(vtest::writeFile("take.dv/part", "x"));
    ASSERT_EQ(::symlink(outside.file("target.log").c_str(), "link.log"), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), "folder.dv"), 0);
    ASSERT_TRUE(vtest::writeFile("open.dv", "recording"));
    // The descriptor stays open across log_clear; that alone sets open.dv apart from the
    // recordings that are removed.
    const int recording = ::open("open.dv", O_WRONLY | O_APPEND);
    ASSERT_GE(recording, 0);

    answer(true);
    give(u"log_clear");
    ::close(recording);

    struct stat st {};
    EXPECT_FALSE(vcore::file::exist(u"a.log"));
    EXPECT_FALSE(vcore::file::exist(u"crash.mdmp"));
    EXPECT_FALSE(vcore::file::exist(u"take.dv"));
    EXPECT_TRUE(vcore::file::exist(u"keep.txt"));
    // lstat looks at the link itself, so a failure means the link is gone. The targets are then
    // read to show that they were not followed.
    EXPECT_NE(::lstat("link.log", &st), 0);
    EXPECT_NE(::lstat("folder.dv", &st), 0);
    EXPECT_EQ(vtest::readFile(outside.file("target.log")), "keep");
    EXPECT_EQ(vtest::readFile(outside.file("inner.txt")), "keep");
    EXPECT_EQ(vtest::readFile("open.dv"), "recording");
    // The command log starts again.
    ASSERT_TRUE(uiScoreBase::logOpen());
    // A search from the back limited to position 0 is a test for a prefix: the new file must begin
    // with the heading, and lines may follow it.
    EXPECT_EQ(vtest::readFile("Kelvo.logx").rfind("05.03.2024 09:07:02 -----------Starting-----------\r\n", 0), 0u);
}
