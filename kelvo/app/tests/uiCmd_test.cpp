/*
 * Checks how a command splits one text into a name and arguments, converts those arguments to
 * numbers, and is copied, reset and pooled. The helpers turn the name and the arguments into
 * standard strings, so a whole command can be compared in one step. Two states outlast a single
 * command here: the registry of names, which a test adds to, and the pool, which must not let an
 * earlier use show through.
 */
#include "kelvo/app/uiCmd.h"

#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/uiCmdName.h"
#include "kelvo/app/uiCmdNames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::u16string text(const vcore::str& s)
{
    // The length is passed along, so the comparison covers the full counted text rather than
    // stopping at a first zero character.
    return std::u16string(s.getWCStr(), s.len());
}

std::vector<std::u16string> argsOf(const uiCmd& cmd)
{
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < cmd.argCount(); ++i)
        out.push_back(text(cmd.arg(i)));
    return out;
}

} // namespace

TEST(UiCmd, TextSplitsAtEverySingleBlank)
{
    // Blanks separate and are not merged: "hide  x" has an empty argument between its two blanks,
    // "a b " ends with an empty one, and " a" has an empty name. A tab is ordinary text.
    struct {
        const char16_t* line;
        const char16_t* name;
        std::vector<std::u16string> args;
    } const rows[] = {
        {u"panel MAIN", u"panel", {u"MAIN"}},
        {u"close", u"close", {}},
        {u"hide  x", u"hide", {u"", u"x"}},
        {u"a b c d e f", u"a", {u"b", u"c", u"d", u"e", u"f"}},
        {u"a b ", u"a", {u"b", u""}},
        {u" a", u"", {u"a"}},
        {u"", u"", {}},
        {u"tab\tstays", u"tab\tstays", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.line, r.line + std::char_traits<char16_t>::length(r.line)));
        uiCmd cmd{vcore::str(r.line)};
        EXPECT_EQ(text(cmd), r.name);
        EXPECT_EQ(argsOf(cmd), r.args);
    }
}

TEST(UiCmd, NamedFormHasAlwaysFourArguments)
{
    // The null second argument and the omitted fourth both arrive as empty texts, so argCount() is
    // four however few are given.
    uiCmd cmd(u"focus", u"1", nullptr, u"x");
    EXPECT_EQ(text(cmd), u"focus");
    const std::vector<std::u16string> expected = {u"1", u"", u"x", u""};
    EXPECT_EQ(argsOf(cmd), expected);
}

TEST(UiCmd, AddedArgumentsTakeTheirFormats)
{
    uiCmd cmd(vcore::str(u"x"));
    cmd.addArg(u"t");
    cmd.addArg(-12);
    cmd.addArg(0.5);
    cmd.addArg(static_cast<const char16_t*>(nullptr));
    const std::vector<std::u16string> expected = {u"t", u"-12", u"0.50000", u""};
    EXPECT_EQ(argsOf(cmd), expected);
}

TEST(UiCmd, IntegerArguments)
{
    // Only a lower-case "0x" starts a hexadecimal number; "0X10" is read as decimal and stops at
    // the X, giving 0. Hexadecimal digits may fill all 32 bits, so 0xFFFFFFFF becomes -1, while a
    // decimal that is too large stays at the highest int.
    struct {
        const char16_t* arg;
        int expected;
    } const rows[] = {
        {u"0x10", 16}, {u"16", 16},        {u"abc", 0},         {u"-5", -5},
        {u" 7", 7},    {u"0xFFFFFFFF", -1}, {u"12abc", 12},      {u"0X10", 0},
        {u"", 0},      {u"99999999999", 2147483647},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.arg, r.arg + std::char_traits<char16_t>::length(r.arg)));
        uiCmd cmd(vcore::str(u"x"));
        cmd.addArg(r.arg);
        EXPECT_EQ(cmd.argInt(0), r.expected);
    }
    EXPECT_EQ(uiCmd(vcore::str(u"x")).argInt(0), 0) << "a missing argument";
}

TEST(UiCmd, RealArgumentsGoThroughTheEvaluator)
{
    // The evaluator works from left to right without precedence: "1+2*3" is (1+2)*3 = 9, not 7. A
    // comma serves as the decimal point.
    struct {
        const char16_t* arg;
        double expected;
    } const rows[] = {{u"1/4", 0.25}, {u"2,5", 2.5}, {u"0.125", 0.125}, {u"1+2*3", 9}, {u"", 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.arg, r.arg + std::char_traits<char16_t>::length(r.arg)));
        uiCmd cmd(vcore::str(u"x"));
        cmd.addArg(r.arg);
        EXPECT_DOUBLE_EQ(cmd.argDouble(0), r.expected);
    }
    EXPECT_EQ(uiCmd(vcore::str(u"x")).argDouble(3), 0.0);
}

TEST(UiCmd, MissingArgumentIsAnEmptyTextThatKeepsNoWrites)
{
    uiCmd cmd(vcore::str(u"x a"));
    EXPECT_EQ(text(cmd.arg(5)), u"");
    // arg() returns something writable even past the end. The write must neither lengthen the
    // command nor turn up in the next missing argument that is read.
    cmd.arg(5) = u"scribbled";
    EXPECT_EQ(text(cmd.arg(6)), u"");
    EXPECT_EQ(cmd.argCount(), 1u);
}

TEST(UiCmd, NamesCompareWithoutRegardToCase)
{
    uiCmd cmd(vcore::str(u"ShowGroup mid a"));
    EXPECT_TRUE(cmd.is(u"showgroup"));
    EXPECT_FALSE(cmd.is(u"show"));
    EXPECT_TRUE(cmd.is(uiCmds::showgroup));
    EXPECT_FALSE(cmd.is(uiCmds::show));
    EXPECT_EQ(cmd.nameId(), uiCmds::showgroup.id());
}

TEST(UiCmd, ACommandFindsANameMadeAfterItLookedForIt)
{
    uiCmd cmd(vcore::str(u"made_by_uiCmd_test later"));
    // This lookup has to come before the name exists. An id of 0 therefore can't be kept as a
    // final answer, because the same command must match once the name is made.
    EXPECT_EQ(cmd.nameId(), 0u) << "no name was made of the text";
    static const uiCmdName later{u"Made_By_UiCmd_Test"};
    EXPECT_TRUE(cmd.is(later));
    cmd.reset(u"showgroup");
    EXPECT_TRUE(cmd.is(uiCmds::showgroup)) << "the new name is looked up";
    EXPECT_FALSE(cmd.is(later));
}

TEST(UiCmd, CopyIsDeepAndSharesTheAttachedMessage)
{
    auto message = std::make_shared<ZAVMessage>();
    ASSERT_TRUE(message->parse(u"XR", u"cutter", 1));
    auto original = std::make_unique<uiCmd>(vcore::str(u"zav_message_raw cutter 1 XR"));
    original->setMessage(message);
    uiCmd copy(*original);
    // Changing and then destroying the original proves that the copy holds its own argument texts,
    // while the message pointer stays the same shared object.
    original->arg(0) = u"changed";
    original.reset();
    const std::vector<std::u16string> expected = {u"cutter", u"1", u"XR"};
    EXPECT_EQ(argsOf(copy), expected);
    ASSERT_EQ(copy.message(), message.get());
    EXPECT_EQ(copy.message()->code, 'X');
    EXPECT_EQ(copy.argCount(), 3u) << "the message travels beside the arguments, not in them";
}

TEST(UiCmd, ResetCommandStartsOverWithItsNewName)
{
    uiCmd cmd(vcore::str(u"first a b c"));
    cmd.setMessage(std::make_shared<ZAVMessage>());
    cmd.reset(u"second");
    EXPECT_TRUE(cmd.is(u"second"));
    EXPECT_EQ(cmd.argCount(), 0u);
    EXPECT_EQ(cmd.message(), nullptr);
    cmd.addArg(u"x");
    // The empty text goes into the second place, where "b" stood before the reset, so a leftover
    // from the first use would show up here.
    cmd.addArg(u"");
    EXPECT_EQ(argsOf(cmd), (std::vector<std::u16string>{u"x", u""})) << "no text of the first use is left";
    cmd.reset(uiCmds::zav_message);
    EXPECT_TRUE(cmd.is(u"zav_message")) << "a name given as a name is the text too";
    EXPECT_TRUE(cmd.is(uiCmds::zav_message));
    EXPECT_EQ(cmd.argCount(), 0u);
}

TEST(UiCmd, CommandsFromThePoolAreFreshEveryTime)
{
    // More than the pool keeps, handed back in a burst, then taken again.
    std::vector<uiCmd*> taken;
    // All hundred are held at once, so none can be reused inside this loop, and each carries an
    // argument and a message that must be gone after reuse.
    for (int i = 0; i < 100; ++i) {
        uiCmd* cmd = uiCmd::take(u"zav_message_raw");
        cmd->addArg(u"calc");
        cmd->setMessage(std::make_shared<ZAVMessage>());
        taken.push_back(cmd);
    }
    for (uiCmd* cmd : taken)
        uiCmd::release(cmd);
    uiCmd* again = uiCmd::take(u"info");
    EXPECT_TRUE(again->is(u"info"));
    EXPECT_EQ(again->argCount(), 0u);
    EXPECT_EQ(again->message(), nullptr);
    uiCmd::release(again);
    // release() also has to accept a command that take() never handed out, and a null pointer.
    uiCmd::release(new uiCmd(vcore::str(u"made with new")));
    uiCmd::release(nullptr);
}
