/*
 * Checks cstr, which holds its own copy of a UTF-16 text, and nameable, which keeps a name. The
 * tests change or reassign the source after copying to prove that the copies are independent, and
 * cover null, empty and overlapping input.
 */
#include "framework/core/cstr.h"
#include "framework/core/nameable.h"
#include "framework/core/str.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcore;

// Compares the addresses, not the characters: empty and null input lead to the same text. Its size
// is 1 because the terminator counts.
TEST(Cstr, EmptyTextsShareOneStaticText)
{
    const cstr a;
    const cstr b(u"");
    const cstr c(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));
    EXPECT_EQ(static_cast<const char16_t*>(a), static_cast<const char16_t*>(c));
    EXPECT_EQ(a.len(), 0u);
    EXPECT_EQ(a.size(), 1u);
}

TEST(Cstr, HoldsItsOwnCopy)
{
    char16_t buffer[] = u"judge";
    cstr held(buffer);
    buffer[0] = u'J';
    EXPECT_TRUE(held == u"judge");
    EXPECT_EQ(held.len(), 5u);
    EXPECT_EQ(held.size(), 6u);

    cstr copy(held);
    held = u"other";
    EXPECT_TRUE(copy == u"judge");
    copy = copy;
    EXPECT_TRUE(copy == u"judge");
    copy = held;
    EXPECT_TRUE(copy == u"other");

    cstr part;
    part.set(u"abcdef", 3);
    EXPECT_TRUE(part == u"abc");
    part.set(u"ab", 10);
    EXPECT_TRUE(part == u"ab");
    // The source lies inside the text being replaced, so set() must copy before it lets go of the
    // old text. A limit of 0 takes everything up to the terminator.
    part.set(static_cast<const char16_t*>(part) + 1, 0);
    EXPECT_TRUE(part == u"b");

    const str s(u"from str");
    const cstr fromStr(s);
    EXPECT_TRUE(fromStr == s);
    const cstr fromView(s.left(4));
    EXPECT_TRUE(fromView == u"from");
    part.clear();
    EXPECT_EQ(part.len(), 0u);
}

TEST(Cstr, ComparesLikeTheString)
{
    const cstr empty;
    const cstr a(u"a");
    EXPECT_EQ(empty.compare(nullptr), 0);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_FALSE(a == nullptr);
    // Against null the result is the first character, here 'a', and 0 for an empty text.
    EXPECT_EQ(a.compare(nullptr), 0x61);
    EXPECT_EQ(a.compareI(u"A"), 0);
    EXPECT_TRUE(a < u"b");
    EXPECT_TRUE(a >= u"a");
    EXPECT_TRUE(a != cstr(u"A"));
    EXPECT_TRUE(a < str(u"b"));

    cstr mixed(u"AbC\u00C4");
    mixed.lower();
    // lower() changes ASCII letters and leaves U+00C4 as it is.
    EXPECT_TRUE(mixed == u"abc\u00C4");
    EXPECT_EQ(mixed.findStr(u"c"), 2);
    EXPECT_EQ(mixed.findStr(u"x"), -1);
    EXPECT_EQ(mixed.findStr(nullptr), -1);
}

TEST(Nameable, KeepsAndComparesItsName)
{
    nameable n;
    EXPECT_EQ(n.name().len(), 0u);
    // Counts bytes with the terminator: 2 for an empty name, and 7 characters of 2 bytes, 14, for
    // "camera".
    EXPECT_EQ(n.memSize(), 2u);
    n.rename(u"camera");
    EXPECT_TRUE(n == u"camera");
    EXPECT_FALSE(n.equal(u"Camera"));
    EXPECT_EQ(n.memSize(), 14u);
    nameable copy(n);
    n.rename(u"x");
    EXPECT_TRUE(copy == u"camera");
    copy = n;
    EXPECT_TRUE(copy == u"x");
}
