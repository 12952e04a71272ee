/*
 * Checks lineWriter against vcore::str::sprintf: each line is built once by the general formatter
 * and once by chained calls, and the two must match byte for byte. The writer appends to a string
 * the caller owns, as 8-bit or as UTF-16 bytes. Where a line has a named writer, an inner block
 * ends its life before the string is compared; elsewhere the writer is a temporary that goes at
 * the end of its statement. The last test builds its expected text by hand.
 */
#include "kelvo/app/lineWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

using kelvo::app::lineWriter;

namespace {

// What a log wrote for a line formatted into a vcore::str: its 8-bit form as a C string.
std::string eightBit(vcore::str& line)
{
    // Building from a C string stops at the first NUL, which is the cut that endAtNul has to
    // reproduce.
    return std::string(line.getStr());
}

// What a log kept in UTF-16 wrote: every character of the line.
std::string wideBytes(const vcore::str& line)
{
    // The characters' memory is taken as it lies, two bytes each in the machine's byte order: "PC"
    // gives 4 bytes. Going by the length keeps a NUL and what follows it.
    return std::string(reinterpret_cast<const char*>(line.getWCStr()), line.len() * sizeof(char16_t));
}

// The date is the same for every row, as the formats under test print only the time.
SYSTEMTIME timeOfDay(WORD h, WORD m, WORD s, WORD ms)
{
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = h;
    t.wMinute = m;
    t.wSecond = s;
    t.wMilliseconds = ms;
    return t;
}

const std::u16string kLong(5000, u'x');

} // namespace

// The message log's line: "%02d:%02d:%02d.%03d: %8s - %s\r\n".
TEST(LineWriter, MessageLogLinesAsTheFormatWritesThem)
{
    struct Row {
        const char* name;
        SYSTEMTIME time;
        const char16_t* label;
        std::u16string text;
    };
    const Row rows[] = {
        {"midnight", timeOfDay(0, 0, 0, 0), u"calc", u"PC"},
        {"last millisecond of the day", timeOfDay(23, 59, 59, 999), u"judge03", u"F 3 1"},
        {"milliseconds below ten", timeOfDay(9, 5, 7, 5), u"cutter", u"XR"},
        {"label longer than its field", timeOfDay(10, 7, 3, 45), u"monitorlink02", u"x"},
        {"empty label and line", timeOfDay(10, 7, 3, 450), u"", u""},
        {"characters up to U+00FF are their byte", timeOfDay(12, 0, 0, 120), u"calc", u"P01M\u00fcller\u00e9\u00ff"},
        {"characters above U+00FF", timeOfDay(12, 0, 0, 120), u"calc", u"P01\u0141\u00f3d\u017a \u20ac"},
        {"long line", timeOfDay(1, 2, 3, 4), u"judge13", kLong},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SYSTEMTIME& t = row.time;
        vcore::str general;
        // "%8s" pads on the left and never cuts: "calc" gets four blanks before it, while the 13
        // characters of "monitorlink02" are written whole. padded must do the same.
        general.sprintf(u"%02d:%02d:%02d.%03d: %8s - %s\r\n", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                        row.label, row.text.c_str());
        // One formatted line serves as the reference for both encodings, so a row can fail in one
        // and pass in the other.
        for (auto e : {lineWriter::encoding::bytes, lineWriter::encoding::utf16}) {
            std::string out;
            {
                lineWriter line(out, e);
                line.timeOfDay(t, lineWriter::fraction::milliseconds)
                    .ascii(": ")
                    .padded(row.label, 8)
                    .ascii(" - ")
                    .text(row.text.data(), row.text.size())
                    .ascii("\r\n");
                // Called after the last piece, so that it sees the whole line. No row here
                // contains a NUL, so it must leave the line as it is.
                line.endAtNul();
            }
            EXPECT_EQ(out, e == lineWriter::encoding::bytes ? eightBit(general) : wideBytes(general));
        }
    }
}

// The command log's line: "%02d:%02d:%02d.%02d: %s (" with the hundredths cut, the arguments
// joined by commas, ")\r\n".
TEST(LineWriter, CommandLogLinesStampedInHundredths)
{
    struct Row {
        const char* name;
        SYSTEMTIME time;
        const char16_t* args;
    };
    const Row rows[] = {
        {"midnight", timeOfDay(0, 0, 0, 0), u"calc,0,PC01"},
        {"hundredths cut, not rounded", timeOfDay(10, 7, 3, 456), u"!calc,0,NTEvent"},
        {"last hundredth of the day", timeOfDay(23, 59, 59, 999), u""},
        {"below a hundredth", timeOfDay(8, 0, 0, 9), u"judge,3,\u00e9\u0100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SYSTEMTIME& t = row.time;
        vcore::str general;
        // The integer division cuts: 456 ms gives 45, 999 gives 99 and 9 gives 00. Rounding 999
        // would give 100, which no longer fits two digits.
        general.sprintf(u"%02d:%02d:%02d.%02d: %s (%s)\r\n", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds / 10,
                        u"zav_message_from_calc_send", row.args);
        // The string starts with text in it, so a writer that overwrote it or cut it back too far
        // would fail the comparison.
        std::string out = "earlier lines\r\n";
        {
            lineWriter line(out);
            line.timeOfDay(t, lineWriter::fraction::hundredths)
                .ascii(": ")
                .text(u"zav_message_from_calc_send")
                .ascii(" (")
                .text(row.args)
                .ascii(")\r\n");
            line.endAtNul();
        }
        EXPECT_EQ(out, "earlier lines\r\n" + eightBit(general));
    }
}

// Standard output's lines: "msg [%6s %2d] %s\n" and ">in [%6s %2d] %s (%d msec)\n".
TEST(LineWriter, ConsoleLinesAsTheFormatsWriteThem)
{
    // These cover numbers shorter than the two-column field (3), just filling it (13, -1) and
    // longer than it (-42, 123). INT_MIN is the edge case for the sign, as its magnitude does not
    // fit an int.
    const int indexes[] = {0, 3, 13, -1, -42, 123, INT_MIN};
    const char16_t* const senders[] = {u"calc", u"!calc", u"judge", u"a longer sender", u""};
    for (int index : indexes) {
        for (const char16_t* sender : senders) {
            SCOPED_TRACE(std::to_string(index) + " " + vcore::str(sender).getStr());
            vcore::str general;
            general.sprintf(u">in [%6s %2d] %s (%d msec)\n", sender, index, u"NT\u00e9v\u0141", index);
            std::string out;
            // The temporary writer lives until the semicolon, so the whole chain works on one
            // object and `out` is read after it is gone.
            lineWriter(out)
                .ascii(">in [")
                .padded(sender, 6)
                .ascii(" ")
                .blankNumber(index, 2)
                .ascii("] ")
                .text(u"NT\u00e9v\u0141")
                .ascii(" (")
                .number(index)
                .ascii(" msec)\n");
            EXPECT_EQ(out, eightBit(general));
        }
    }
}

TEST(LineWriter, NumbersAsTheFormatsWriteThem)
{
    const int64_t numbers[] = {0, 7, 12, 999, -1, -42, 123456, INT_MAX, INT_MIN};
    for (int64_t n : numbers) {
        // Width 0 asks for no padding, and 80 is far wider than any number in the list.
        for (uint32_t width : {0u, 2u, 3u, 8u, 80u}) {
            SCOPED_TRACE(std::to_string(n) + " width " + std::to_string(width));
            vcore::str general;
            // Each `*` takes its width from an int argument, hence the casts; every listed number
            // fits an int, so none changes. The sign counts towards the width: -1 at width 3 is
            // "-01" with zeros and " -1" with blanks.
            general.sprintf(u"%0*d|%*d", static_cast<int>(width), static_cast<int>(n), static_cast<int>(width),
                            static_cast<int>(n));
            std::string out;
            lineWriter(out).number(n, width).ascii("|").blankNumber(n, width);
            EXPECT_EQ(out, eightBit(general));
            // The bar's position is the number of characters written before it, so numberWidth
            // must foretell the real length. For INT_MIN at width 3 that is 11, the number's own
            // length, not 3.
            EXPECT_EQ(lineWriter::numberWidth(n, width), out.find('|'));
        }
    }
}

// The logs wrote their lines as C strings: an 8-bit line ends at its first NUL, a UTF-16 line
// keeps it. Standard output's "%s" stops at it and goes on after the text.
TEST(LineWriter, ANulEndsAnEightBitLine)
{
    // The array has no terminator after 'd'. It may be read by its length of 5, or without a
    // length, since the NUL at index 2 then stops the reading.
    const char16_t withNul[] = {u'a', u'b', 0, u'c', u'd'};
    vcore::str general(u"12:00:00.00: x (");
    // The reference is put together piece by piece, because "%s" would stop at the NUL and lose
    // "cd".
    general.append(withNul, 2);
    general.appendChar(0);
    general.append(withNul + 3, 2);
    general += u")\r\n";
    for (auto e : {lineWriter::encoding::bytes, lineWriter::encoding::utf16}) {
        std::string out = "before\r\n";
        {
            lineWriter line(out, e);
            line.ascii("12:00:00.00: x (").text(withNul, 5).ascii(")\r\n");
            // In 8 bits the line ends after "(ab", losing even its closing bracket and line end;
            // in UTF-16 all of it stays. "before" lies ahead of this line and must survive in
            // both.
            line.endAtNul();
        }
        EXPECT_EQ(out, "before\r\n" + (e == lineWriter::encoding::bytes ? eightBit(general) : wideBytes(general)));
    }
    std::string out;
    // Given no length, text itself stops at the NUL, so nothing is left for endAtNul to cut and
    // the closing bracket still follows.
    lineWriter(out).ascii("msg [").text(withNul).ascii("]\n");
    EXPECT_EQ(out, "msg [ab]\n");
}

// Lines follow each other in one buffer, past the room it had, and what it held stays.
TEST(LineWriter, LinesFollowWhatTheBufferHolds)
{
    std::string out;
    // With "held" and the lines of 0 to 2 the string has 40 characters; the line of 3 brings it to
    // 66, past the 64 asked for here.
    out.reserve(64);
    out = "held";
    std::string expected = "held";
    for (int i = 0; i < 40; ++i) {
        const std::u16string text(static_cast<size_t>(i * 7), static_cast<char16_t>(u'a' + i % 26));
        lineWriter(out).number(i, 2).ascii(" ").text(text.data(), text.size()).ascii("\r\n");
        // Narrowing character by character is exact here, since the text holds only the letters a
        // to z. For i = 0 the text is empty and the line is "00 " with its line end.
        expected += (i < 10 ? "0" : "") + std::to_string(i) + " " + std::string(text.begin(), text.end()) + "\r\n";
        // The whole buffer is compared after each line, and the test stops at the first difference
        // because every later comparison would fail too.
        ASSERT_EQ(out, expected);
    }
}
