/*
 * Checks the functions that pick numbers out of message text and those that turn text into wire
 * bytes and back. The parsers take the position to read from and answer with an optional, empty
 * when there is no valid number.
 */
#include "brisco/cutterMessage.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(CutterMessage, ElementNumbersAreTwoDigitsFromOneToTwenty)
{
    // Position 1 skips the E. Both characters must be digits, so "E5" and "E 5" fail, while "E20x"
    // gives 20 because what follows the pair is not looked at.
    struct Row {
        const char16_t* text;
        std::optional<int> n;
    } rows[] = {
        {u"E01", 1},      {u"E20x", 20},   {u"E09", 9},  {u"E00", std::nullopt}, {u"E21", std::nullopt},
        {u"E5", std::nullopt}, {u"E 5", std::nullopt}, {u"E-1", std::nullopt}, {u"EAB", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(vcore::str(row.text).getStr());
        EXPECT_EQ(brisco::elementAt(vcore::str(row.text), 1), row.n);
    }
}

TEST(CutterMessage, FramesAreSignedDecimalsUpToTheFirstOtherCharacter)
{
    // No digits at all reads as 0; only a value outside 64 bits gives nullopt. The negative side
    // reaches one further, so 9223372036854775808 passes with a minus and fails without. "0x10"
    // stops at the x and gives 0.
    struct Row {
        const char16_t* text;
        std::optional<int64_t> frame;
    } rows[] = {
        {u"XI051500", 1500},
        {u"XI05-1", -1},
        {u"XI05+7", 7},
        {u"XI05", 0},
        {u"XI05\r", 0},
        {u"XI05250\r", 250},
        {u"XI050x10", 0},
        {u"XI059223372036854775807", INT64_MAX},
        {u"XI05-9223372036854775808", INT64_MIN},
        {u"XI059223372036854775808", std::nullopt},
        {u"XI0599999999999999999999", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(vcore::str(row.text).getStr());
        EXPECT_EQ(brisco::frameAt(vcore::str(row.text), 4), row.frame);
    }
}

TEST(CutterMessage, WireForms)
{
    EXPECT_EQ(brisco::framedOf(vcore::str(u"XI01250")), "\x02XI01250\x03");
    EXPECT_EQ(brisco::bytesOf(vcore::str(u"E01K\u00F6nig")), "E01K\xF6nig");
    EXPECT_EQ(brisco::bodyOf(vcore::str(u"PC07\r")), u"PC07");
    // The whole run of CR and LF at the end goes, not just one character; the line reader leaves
    // such a CR on relayed lines.
    EXPECT_EQ(brisco::bodyOf(vcore::str(u"PC07\r\n\r")), u"PC07");
    EXPECT_EQ(brisco::bodyOf(vcore::str(u"\r")), u"");
}

} // namespace
