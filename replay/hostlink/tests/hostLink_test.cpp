// The host link's reading: lines out of the bytes as they arrive, their fields and numbers, and
// the port the link connects to.

#include "replay/hostlink/hostLinkLine.h"
#include "replay/hostlink/hostLinkPort.h"
#include "replay/hostlink/hostLinkReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Widens each byte to the character of its value, as the reader does. The loop variable is
// unsigned on purpose: through a signed char, 0xE4 would become 0xFFE4 instead of 0x00E4.
std::u16string wide(const std::string& bytes)
{
    std::u16string text;
    for (unsigned char c : bytes)
        text += static_cast<char16_t>(c);
    return text;
}

} // namespace

// Each row feeds its arrivals to a fresh reader, one add() per arrival, and compares the lines
// handed out. How the bytes are split must not change the result, and a dropped line leaves no
// trace, not even an empty line.
TEST(HostLinkReader, LinesComeOutWholeWhateverTheArrivals)
{
    const std::string longLine(2000, 'x');
    // Exactly maxLine characters, the longest line that still comes out; the row after it adds one
    // more and loses the line.
    const std::string limit(hostLinkReader::maxLine, 'y');
    struct Row {
        const char* name;
        std::vector<std::string> arrivals;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"one line", {"window_show;1\n"}, {"window_show;1"}},
        {"in pieces", {"wind", "ow_sh", "ow;1\nsto", "p\n"}, {"window_show;1", "stop"}},
        {"several in one arrival", {"pause\nspeed;0,5\nstep;0.040\n"}, {"pause", "speed;0,5", "step;0.040"}},
        {"a CR stays part of the line", {"play;x;1.000;3.000\r\n"}, {"play;x;1.000;3.000\r"}},
        {"an empty line", {"\n\n"}, {"", ""}},
        {"no line end yet", {"record;x"}, {}},
        {"bytes above 0x7F", {"record;L\xE4ufer\n"}, {"record;L\xE4ufer"}},
        {"a line of the longest length", {limit + "\n"}, {limit}},
        {"one character more", {limit + "y\nstop\n"}, {"stop"}},
        {"a long line, then a command", {longLine + "\n", "osd;1\n"}, {"osd;1"}},
        // Its tail would read as a command of its own if only the head were dropped.
        {"a long line with a command in its tail",
         {longLine.substr(0, 1500), longLine.substr(0, 400) + ";window_message;tail!\nosd;1\n"},
         {"osd;1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hostLinkReader reader;
        std::vector<std::u16string> lines;
        // The line is copied inside the callback, because the reader clears its buffer as soon as
        // the callback returns.
        for (const std::string& arrival : row.arrivals)
            reader.add(reinterpret_cast<const uint8_t*>(arrival.data()), arrival.size(),
                       [&](const vcore::str& line) { lines.emplace_back(line.getWCStr(), line.len()); });
        std::vector<std::u16string> expected;
        for (const std::string& line : row.lines)
            expected.push_back(wide(line));
        EXPECT_EQ(lines, expected);
    }
}

// Covers both kinds of state that clear() has to reset: a partly read line and a line being
// dropped.
TEST(HostLinkReader, ANewConnectionStartsWithANewLine)
{
    hostLinkReader reader;
    std::vector<std::u16string> lines;
    const auto add = [&](const std::string& bytes) {
        reader.add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                   [&](const vcore::str& line) { lines.emplace_back(line.getWCStr(), line.len()); });
    };
    // Without the clear() that follows, the next line would come out as "window_messstop".
    add("window_mess");
    reader.clear();
    add("stop\n");
    // 1500 characters exceed maxLine, so the reader is now dropping. If clear() left that flag
    // set, "live" would be swallowed as the tail of the long line.
    add(std::string(1500, 'x'));
    reader.clear();
    add("live\n");
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"stop", u"live"}));
}

// Field 0 is the word before the first semicolon, so field 1 is the first argument. A number is
// read from the start of the field and stops where it no longer fits: "12abc" gives 12 and "3.000"
// with a CR gives 3. A comma works as the decimal point, and integer() drops the fraction, so
// "0,5" is 0 as an integer and 0.5 as a real. An empty, absent or non-numeric field reads as 0.
TEST(HostLinkLine, FieldsReadAsTheLinkWritesThem)
{
    struct Row {
        const char16_t* line;
        uint32_t field;
        int32_t integer;
        double real;
        const char16_t* text;
    };
    const Row rows[] = {
        {u"window_geometry;0x10;5;0;0", 1, 16, 16.0, u"0x10"},
        {u"window_geometry;-8;5;0;0", 1, -8, -8.0, u"-8"},
        {u"window_show;12abc", 1, 12, 12.0, u"12abc"},
        {u"speed;0,5", 1, 0, 0.5, u"0,5"},
        {u"speed;1.250", 1, 1, 1.25, u"1.250"},
        {u"step;-0.080", 1, 0, -0.08, u"-0.080"},
        {u"control;", 1, 0, 0.0, u""},
        {u"control;on", 1, 0, 0.0, u"on"},
        {u"control", 1, 0, 0.0, u""},
        {u"play;x;;3.000", 2, 0, 0.0, u""},
        {u"play;x;1.000;3.000\r", 3, 3, 3.0, u"3.000\r"},
        {u"window_show;1\r", 1, 1, 1.0, u"1\r"},
        {u"record;L\u00e4ufer;more", 1, 0, 0.0, u"L\u00e4ufer"},
    };
    for (const Row& row : rows) {
        // A narrow copy for the failure message; the characters used here all fit in one byte.
        const std::u16string shown(row.line);
        SCOPED_TRACE(std::string(shown.begin(), shown.end()) + " field " + std::to_string(row.field));
        const hostLinkLine line{vcore::str(row.line)};
        EXPECT_EQ(line.integer(row.field), row.integer);
        EXPECT_DOUBLE_EQ(line.real(row.field), row.real);
        EXPECT_TRUE(line.text(row.field) == row.text);
    }
}

// The word must match in case and in full length. "stop" is itself a command and the beginning of
// "stopRecord", so matching by prefix would confuse the two. The count includes the word, hence 2
// for "stopRecord;x", and an empty line has the empty word.
TEST(HostLinkLine, TheWordIsComparedExactly)
{
    const hostLinkLine line{vcore::str(u"stopRecord;x")};
    EXPECT_TRUE(line.is(u"stopRecord"));
    EXPECT_FALSE(line.is(u"stoprecord"));
    EXPECT_FALSE(line.is(u"stop"));
    EXPECT_EQ(line.count(), 2u);
    EXPECT_TRUE(hostLinkLine{vcore::str(u"")}.is(u""));
}

// Plain decimal numbers from 1 to 65535 are taken. The other rows give 1101: no text, zero, a
// value too large for 16 bits or for far wider types, a sign, a leading space, trailing letters
// and hexadecimal.
TEST(HostLinkPort, TheEnvironmentNamesThePortOrTheDefaultHolds)
{
    struct Row {
        const char* text;
        uint16_t port;
    };
    const Row rows[] = {
        {nullptr, 1101}, {"", 1101},    {"4242", 4242}, {"65535", 65535}, {"65536", 1101}, {"99999999999", 1101},
        {"0", 1101},     {"12a", 1101}, {"-5", 1101},   {" 80", 1101},    {"0x50", 1101},  {"1", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "(none)");
        EXPECT_EQ(hostLinkPortFrom(row.text), row.port);
    }
}
