/*
 * Feeds raw bytes to a reader and compares the lines each call hands back. ETX (0x03) or LF ends a
 * line, while STX (0x02) throws away what was gathered before it. An unfinished line stays in the
 * reader between calls, so a test that sends pieces keeps one reader and the table gives each row
 * a new one.
 */
#include "brisco/cutterLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> feed(cutterLineReader& r, const std::string& bytes)
{
    std::vector<std::string> out;
    for (vcore::str& line : r.add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        out.emplace_back(line.getStr(), line.len());
    return out;
}

TEST(CutterLineReader, FramesAndLineEnds)
{
    // The literal of the high byte row is split after \x02 because a hex escape takes in every hex
    // digit that follows, and E01 would become part of it.
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } rows[] = {
        {"framed", "\x02XR\x03", {"XR"}},
        {"relayed, the CR kept", "XR\r\n", {"XR\r"}},
        {"STX starts afresh", "junk\x02XS\x03", {"XS"}},
        {"empty lines count", "\x02\x03\n", {"", ""}},
        {"several at once", "\x02XR\x03\x02XN25\x03PC07\r\n", {"XR", "XN25", "PC07\r"}},
        {"high bytes are characters", "\x02" "E01K\xF6nig\x03", {"E01K\xF6nig"}},
        {"unfinished stays", "\x02XI01", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cutterLineReader r;
        EXPECT_EQ(feed(r, row.bytes), row.lines);
    }
}

TEST(CutterLineReader, LineComesWholeWhateverThePieces)
{
    cutterLineReader r;
    EXPECT_TRUE(feed(r, "\x02XI0").empty());
    EXPECT_TRUE(feed(r, "5-").empty());
    // ETX completes the line gathered over three calls, and the STX behind it already opens the
    // line that the next call finishes.
    EXPECT_EQ(feed(r, "1\x03\x02"), std::vector<std::string>{"XI05-1"});
    EXPECT_EQ(feed(r, "XS\x03"), std::vector<std::string>{"XS"});
}

TEST(CutterLineReader, OverlongLineIsDroppedUpToTheNextDelimiter)
{
    cutterLineReader r;
    const std::string longest(cutterLineReader::kMaxLine, 'a');
    // The limit counts the text alone: kMaxLine characters pass although STX and ETX come on top.
    EXPECT_EQ(feed(r, "\x02" + longest + "\x03"), std::vector<std::string>{longest});
    EXPECT_EQ(r.takeDropped(), 0u);

    // One byte more: dropped, in whatever pieces it comes, up to its end.
    EXPECT_TRUE(feed(r, "\x02" + longest).empty());
    EXPECT_TRUE(feed(r, "b").empty());
    EXPECT_TRUE(feed(r, std::string(10000, 'c')).empty());
    // "tail" still belongs to the overlong line and goes with it. Its ETX ends the dropping, so XR
    // comes out whole.
    EXPECT_EQ(feed(r, "tail\x03XR\n"), std::vector<std::string>{"XR"});
    EXPECT_EQ(r.takeDropped(), 1u) << "counted once";
    // Taking the count also resets it to zero.
    EXPECT_EQ(r.takeDropped(), 0u);

    // STX also ends the dropping: what follows it is a line again.
    feed(r, std::string(5000, 'd'));
    EXPECT_EQ(feed(r, "\x02XS\x03"), std::vector<std::string>{"XS"});
    EXPECT_EQ(r.takeDropped(), 1u);
}

} // namespace
