/*
 * Feeds byte runs to a lineBuffer and checks which lines come out, under the protocol rule and the
 * monitor rule. Bytes go in through add, finished lines leave in order through takeLine, and what
 * has no line end yet stays visible in text. Under the protocol rule both ETX and line feed end a
 * line; under the monitor rule only line feed does.
 */
#include "kelvo/app/internal/lineBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kelvo::app::lineBuffer;

namespace {

void add(lineBuffer& b, const std::string& bytes)
{
    b.add(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

// Takes lines until takeLine returns false, so an unfinished line stays in the buffer for the next
// add. Each is copied by its length, which keeps any NUL inside it.
std::vector<std::u16string> lines(lineBuffer& b)
{
    std::vector<std::u16string> out;
    vcore::str line;
    while (b.takeLine(line))
        out.emplace_back(line.getWCStr(), line.len());
    return out;
}

} // namespace

TEST(LineBuffer, LineSplitAcrossReadsLeavesWhole)
{
    lineBuffer b(lineBuffer::rule::protocol);
    add(b, "ab");
    EXPECT_TRUE(lines(b).empty());
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, "de"
    // would become part of the \x03 escape.
    add(b, "c\x03" "de\n");
    EXPECT_EQ(lines(b), (std::vector<std::u16string>{u"abc", u"de"}));
    EXPECT_EQ(b.text().len(), 0u);
}

TEST(LineBuffer, EveryFramingReadsAlike)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::u16string> lines;
    } rows[] = {
        {"STX text ETX", "\x02XR\x03", {u"XR"}},
        {"text CR LF", "V1\r\n", {u"V1"}},
        {"STX text ETX CR LF: an empty line follows", "\x02M01\x03\r\n", {u"M01", u""}},
        {"bytes above 127 are characters of their value", "P\xe9t\xe9\n", {u"P\u00e9t\u00e9"}},
        {"other control bytes are dropped", "a\x01\tb\x1f\n", {u"ab"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lineBuffer b(lineBuffer::rule::protocol);
        // In the third row ETX ends "M01", the CR is dropped, and the LF then ends a second line
        // with nothing in it.
        add(b, row.bytes);
        EXPECT_EQ(lines(b), row.lines);
    }
}

TEST(LineBuffer, OverlongLineIsDroppedUpToItsEnd)
{
    lineBuffer b(lineBuffer::rule::protocol, 8);
    add(b, "ok\n12345");
    // The line now has 9 characters against a cap of 8 and is dropped before its end has come.
    // "ok", finished earlier, stays ready to be taken.
    add(b, "6789");
    EXPECT_EQ(b.takeDropped(), 1u);
    // Asking for the count also resets it, so each dropped line is reported once.
    EXPECT_EQ(b.takeDropped(), 0u);
    // "0abc" still belongs to the dropped line and is skipped up to its ETX; "next" starts afresh.
    add(b, "0abc\x03next\n");
    EXPECT_EQ(lines(b), (std::vector<std::u16string>{u"ok", u"next"}));
    // Exactly the cap still fits.
    add(b, "12345678\n");
    EXPECT_EQ(lines(b), (std::vector<std::u16string>{u"12345678"}));
    EXPECT_EQ(b.takeDropped(), 0u);
}

TEST(LineBuffer, MonitorLinesEndOnlyAtLineFeedAndKeepEveryByte)
{
    lineBuffer b(lineBuffer::rule::monitor);
    add(b, "settime;1\x03\r\nreinit");
    EXPECT_EQ(lines(b), (std::vector<std::u16string>{u"settime;1\u0003\r"}));
    vcore::str rest;
    EXPECT_TRUE(b.takeRest(rest));
    EXPECT_EQ(rest, u"reinit");
    // `rest` still holds "reinit" here: a call that finds nothing must also empty the string it is
    // given.
    EXPECT_FALSE(b.takeRest(rest));
    EXPECT_EQ(rest.len(), 0u);
}

TEST(LineBuffer, LongRunsAndNulsKeepEveryCharacterInPlace)
{
    lineBuffer b(lineBuffer::rule::protocol);
    const std::string first(1000, 'x');
    const std::string second(700, 'y');
    add(b, "\x02" + first + "\x03\x02" + second + "\x03\x02z");
    EXPECT_EQ(lines(b), (std::vector<std::u16string>{std::u16string(1000, u'x'), std::u16string(700, u'y')}));
    EXPECT_EQ(b.text(), u"z");

    lineBuffer monitor(lineBuffer::rule::monitor);
    // The explicit length is needed, as a string made from the bare literal would end at the NUL.
    // text still includes the line feed, since no line has been taken.
    add(monitor, std::string("a\0b\n", 4));
    EXPECT_EQ(std::u16string(monitor.text().getWCStr(), monitor.text().len()), std::u16string(u"a\0b\n", 4));
}
