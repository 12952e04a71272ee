/*
 * Holds a set of gtest tests that puts each kind of stream through the same writes, seeks and
 * reads and expects the same results. The suite is type-parameterized: the tests are only defined
 * and registered here, and run where a source file includes the header and instantiates the suite
 * with its fixture types. gtest builds a new fixture, and with it a new stream, for each test.
 * Reading and writing share one position, so a test seeks back to 0 before it reads what it wrote,
 * or calls bytes() to compare the whole content.
 */
#pragma once

// What every seekable stream of the framework does alike, run for each kind of stream. A
// fixture type provides `static std::unique_ptr<vcore::iostore> make()`: a fresh, empty, open
// stream for reading and writing with 8-bit text.

#include "framework/core/buf.h"
#include "framework/core/iostore.h"
#include "framework/core/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// Inside a test the factory goes by the name TypeParam, which the table tests use to put a fresh
// stream in place of `s` for each row. The base class depends on the template parameter, so the
// tests have to reach its members through `this->`.
template <typename Factory>
class StreamConformance : public testing::Test {
protected:
    std::unique_ptr<vcore::iostore> s = Factory::make();

    // Returns the whole content from any position and puts the position back, so it can be called
    // between two writes. The result is cut to the number of bytes that arrived: a short read
    // gives a shorter string, not one padded with zeros.
    std::string bytes()
    {
        const uint64_t keep = s->pos();
        s->seek(0);
        std::string out(static_cast<size_t>(s->len()), '\0');
        uint32_t done = 0;
        if (!out.empty())
            s->read(out.data(), static_cast<uint32_t>(out.size()), &done);
        out.resize(done);
        s->seek(keep);
        return out;
    }
};

TYPED_TEST_SUITE_P(StreamConformance);

TYPED_TEST_P(StreamConformance, PositionAndLengthFollowWrites)
{
    auto& s = *this->s;
    ASSERT_TRUE(s.opened());
    EXPECT_EQ(s.len(), 0u);
    // Position 0 equals length 0, so a new stream is already at its end.
    EXPECT_TRUE(s.isEOF());
    uint32_t done = 0;
    ASSERT_TRUE(s.write("abcdef", 6, &done));
    EXPECT_EQ(done, 6u);
    EXPECT_EQ(s.pos(), 6u);
    EXPECT_EQ(s.len(), 6u);
    ASSERT_TRUE(s.seek(2));
    EXPECT_EQ(s.remain(), 4u);
    // Writing inside the stream overwrites and does not insert: two bytes at position 2 leave the
    // length at 6.
    ASSERT_TRUE(s.write("XY", 2, &done));
    EXPECT_EQ(s.len(), 6u);
    EXPECT_EQ(this->bytes(), "abXYef");
}

TYPED_TEST_P(StreamConformance, ReadAtTheEndBringsNothing)
{
    auto& s = *this->s;
    uint32_t done = 0;
    s.write("ab", 2, &done);
    char c[4] = {};
    // The 99 proves that read stores the count even when it moves nothing. What this call returns
    // is not checked.
    done = 99;
    s.read(c, 4, &done);
    EXPECT_EQ(done, 0u);
    s.seek(0);
    // Asking for 4 bytes where 2 are left still succeeds, so a caller has to look at the count to
    // know how much was filled.
    EXPECT_TRUE(s.read(c, 4, &done));
    EXPECT_EQ(done, 2u) << "the bytes actually moved";
    EXPECT_EQ(std::string(c, 2), "ab");
}

TYPED_TEST_P(StreamConformance, WritingNothingReportsFalse)
{
    uint32_t done = 7;
    // False alone does not tell an empty write from a failed one, so a caller that may have
    // nothing to write has to check the length itself.
    EXPECT_FALSE(this->s->write("x", 0, &done));
    EXPECT_EQ(done, 0u);
}

TYPED_TEST_P(StreamConformance, NumbersLittleAndBigEndian)
{
    auto& s = *this->s;
    ASSERT_TRUE(s.writeShort(0x0102));
    ASSERT_TRUE(s.writeLong(0x01020304));
    ASSERT_TRUE(s.writeInt64(0x0102030405060708LL));
    s.setBigEndian(true);
    ASSERT_TRUE(s.writeShort(0x0102));
    ASSERT_TRUE(s.writeLong(0x01020304));
    ASSERT_TRUE(s.writeInt64(0x0102030405060708LL));
    ASSERT_TRUE(s.writeDouble(1.5));
    // Each order takes 2 + 4 + 8 = 14 bytes and the double 8 more, 36 in all. 1.5 is
    // 0x3FF8000000000000 and lies lowest byte first even in big endian mode. The lengths are
    // passed to std::string because a plain literal would end at the first zero byte of the
    // double.
    const std::string expected = std::string("\x02\x01", 2) + std::string("\x04\x03\x02\x01", 4) +
                                 std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8) +
                                 std::string("\x01\x02", 2) + std::string("\x01\x02\x03\x04", 4) +
                                 std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) +
                                 std::string("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8);
    EXPECT_EQ(this->bytes(), expected) << "reals are never swapped";

    s.seek(0);
    // The byte order is a setting of the stream and is not stored with the data, so the reader
    // must switch where the writer did, after the first 14 bytes.
    s.setBigEndian(false);
    short sh = 0;
    int32_t l = 0;
    int64_t ll = 0;
    double d = 0;
    EXPECT_TRUE(s.readShort(sh));
    EXPECT_TRUE(s.readLong(l));
    EXPECT_TRUE(s.readInt64(ll));
    EXPECT_EQ(sh, 0x0102);
    EXPECT_EQ(l, 0x01020304);
    EXPECT_EQ(ll, 0x0102030405060708LL);
    s.setBigEndian(true);
    EXPECT_TRUE(s.readShort(sh));
    EXPECT_TRUE(s.readLong(l));
    EXPECT_TRUE(s.readInt64(ll));
    EXPECT_TRUE(s.readDouble(d));
    EXPECT_EQ(sh, 0x0102);
    EXPECT_EQ(l, 0x01020304);
    EXPECT_EQ(ll, 0x0102030405060708LL);
    EXPECT_EQ(d, 1.5);
    EXPECT_FALSE(s.readLong(l)) << "nothing left";
}

TYPED_TEST_P(StreamConformance, EightBitTextTerms)
{
    struct Row {
        const char* name;
        int32_t term;
        bool ok;
        std::string written;
    };
    // A positive term is the character to stop after, itself included: '\n' gives 3 bytes. 0
    // writes the whole text and a zero byte, 6 bytes, and -1 the text alone, 5 bytes. A term that
    // does not occur counts as success here, unlike for a str in StringTerms.
    const Row rows[] = {
        {"UpToTheTerm", '\n', true, "ab\n"},
        {"WithTheTerminator", 0, true, std::string("ab\ncd", 5) + std::string(1, '\0')},
        {"WithoutTheTerminator", -1, true, "ab\ncd"},
        {"TermMissingWritesAll", 'z', true, "ab\ncd"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row compares the whole content, so it needs a stream without the bytes of the row
        // before.
        this->s = TypeParam::make();
        EXPECT_EQ(this->s->writeStr("ab\ncd", row.term), row.ok);
        EXPECT_EQ(this->bytes(), row.written);
    }
    this->s = TypeParam::make();
    EXPECT_FALSE(this->s->writeStr(static_cast<const char*>(nullptr), -1));
}

TYPED_TEST_P(StreamConformance, StringTerms)
{
    struct Row {
        const char* name;
        int32_t term;
        bool ok;
        std::string written;
    };
    // The same terms for 16-bit text, which goes out as one byte per character: U+00E9 becomes the
    // byte E9. If the term is missing, the call fails before a byte is written.
    const Row rows[] = {
        {"UpToTheTerm", '\n', true, "a\xE9\n"},
        {"WithTheTerminator", 0, true, std::string("a\xE9\ncd\0", 6)},
        {"WithoutTheTerminator", -1, true, "a\xE9\ncd"},
        {"TermMissingWritesNothing", 'z', false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        this->s = TypeParam::make();
        EXPECT_EQ(this->s->writeStr(vcore::str(u"a\u00E9\ncd"), row.term), row.ok);
        EXPECT_EQ(this->bytes(), row.written);
    }
}

TYPED_TEST_P(StreamConformance, ReadLineDropsCarriageReturns)
{
    auto& s = *this->s;
    s.writeStr("ab\r\ncd", -1);
    s.seek(0);
    vcore::str line;
    EXPECT_TRUE(s.readLine(line, u'\n'));
    EXPECT_TRUE(line == u"ab");
    // The last line has no line feed; the end of the stream closes it and the call still succeeds.
    // A loop that runs while readLine returns true therefore gets this line too.
    EXPECT_TRUE(s.readLine(line, u'\n'));
    EXPECT_TRUE(line == u"cd");
    // With nothing left the call also empties `line`, so "cd" from the call before does not
    // linger.
    EXPECT_FALSE(s.readLine(line, u'\n'));
    EXPECT_EQ(line.len(), 0u);
}

TYPED_TEST_P(StreamConformance, ReadStrStopsAtTheTermOrTheEnd)
{
    auto& s = *this->s;
    // Text given as a pointer ends at its first zero, so only the 4 bytes "one\r" go out here. The
    // write below takes a length and adds the zero and "two", which makes 8 bytes with a single
    // zero in them.
    s.writeStr("one\r\0two", -1);
    s.write("\0two", 4, nullptr);
    s.seek(0);
    vcore::str text;
    EXPECT_TRUE(s.readStr(text, u'\0'));
    EXPECT_TRUE(text == u"one\r") << "CR stays";
    EXPECT_TRUE(s.readStr(text, u'\0'));
    EXPECT_TRUE(text == u"two");
    EXPECT_FALSE(s.readStr(text, u'\0')) << "nothing remained";
}

TYPED_TEST_P(StreamConformance, CharactersAsBytes)
{
    auto& s = *this->s;
    // E9 has its top bit set and is negative where char is signed; sign extension on reading would
    // give 0xFFE9 in place of 0xE9.
    EXPECT_TRUE(s.writeChar('\xE9'));
    s.seek(0);
    char16_t w = 0;
    EXPECT_TRUE(s.readChar(w));
    EXPECT_EQ(w, 0xE9) << "a byte becomes the character of its value";
    s.seek(0);
    unsigned char u = 0;
    EXPECT_TRUE(s.readChar(u));
    EXPECT_EQ(u, 0xE9);
    char c = 0;
    EXPECT_FALSE(s.readChar(c));
}

TYPED_TEST_P(StreamConformance, CopyToStartsAtTheBeginning)
{
    auto& s = *this->s;
    std::string big(200000, 'x');
    // As 7 is odd, the low byte of i * 7 takes 256 different values before it repeats, so a block
    // copied to the wrong place shows up unless it is off by a multiple of 256.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    uint32_t done = 0;
    ASSERT_TRUE(s.write(big.data(), static_cast<uint32_t>(big.size()), &done));
    vcore::buf target(0);
    // The write left the position at 200000, the end, and the copy is still complete, so a caller
    // need not seek first.
    EXPECT_TRUE(s.copyTo(target));
    ASSERT_EQ(target.len(), big.size());
    EXPECT_EQ(std::memcmp(target.buffer(), big.data(), big.size()), 0);
}

TYPED_TEST_P(StreamConformance, ComFaceReadsWritesAndSeeks)
{
    // A borrowed pointer to the same object: the unique_ptr stays the owner, so the test does not
    // call Release.
    IStream* face = this->s.get();
    ULONG moved = 0;
    EXPECT_EQ(face->Write("hello", 5, &moved), S_OK);
    EXPECT_EQ(moved, 5u);
    LARGE_INTEGER move{};
    ULARGE_INTEGER at{};
    move.QuadPart = 0;
    EXPECT_EQ(face->Seek(move, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 5u);
    // From the end at 5 this leads to 1. The read then gets 4 of the 8 bytes it asks for and
    // answers S_OK, not S_FALSE, so a COM client must go by the count.
    move.QuadPart = -4;
    EXPECT_EQ(face->Seek(move, STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 1u);
    char buf[8] = {};
    EXPECT_EQ(face->Read(buf, 8, &moved), S_OK);
    EXPECT_EQ(std::string(buf, moved), "ello");
    move.QuadPart = -1;
    EXPECT_EQ(face->Seek(move, STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);

    STATSTG stat{};
    EXPECT_EQ(face->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    // By the rules of Stat, the caller frees a name returned under STATFLAG_DEFAULT; with null
    // there is nothing to free.
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(face->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);

    ULARGE_INTEGER size{};
    EXPECT_EQ(face->SetSize(size), E_NOTIMPL);
    EXPECT_EQ(face->Commit(0), E_NOTIMPL);
    IStream* clone = nullptr;
    EXPECT_EQ(face->Clone(&clone), E_NOTIMPL);
}

// A new TYPED_TEST_P has to be added to this list as well; gtest stops the program at start-up
// when a defined test is not named here.
REGISTER_TYPED_TEST_SUITE_P(StreamConformance, PositionAndLengthFollowWrites, ReadAtTheEndBringsNothing,
                            WritingNothingReportsFalse, NumbersLittleAndBigEndian, EightBitTextTerms,
                            StringTerms, ReadLineDropsCarriageReturns, ReadStrStopsAtTheTermOrTheEnd,
                            CharactersAsBytes, CopyToStartsAtTheBeginning, ComFaceReadsWritesAndSeeks);
