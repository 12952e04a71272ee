/*
 * Checks the braced text form of a GUID in both directions, including the exact buffer size and
 * the output left by a failed parse.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const GUID kSample = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

} // namespace

TEST(Guid, RegistryFormHasBracesHyphensAndUpperCaseDigits)
{
    OLECHAR buf[64];
    // The count includes the terminator: 32 digits, 4 hyphens and 2 braces make 38, plus 1.
    ASSERT_EQ(StringFromGUID2(kSample, buf, 64), 39);
    EXPECT_EQ(std::u16string(buf), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
}

TEST(Guid, TooSmallBufferWritesNothing)
{
    // Room for the text but not for its terminator.
    OLECHAR buf[38] = {u'x', 0};
    EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);
    EXPECT_EQ(buf[0], u'x');
}

TEST(Guid, ParsesItsOwnFormInAnyCase)
{
    GUID g{};
    ASSERT_EQ(CLSIDFromString(u"{12345678-9abc-DEF0-0123-456789abcdef}", &g), S_OK);
    EXPECT_EQ(g, kSample);
}

TEST(Guid, RefusesMalformedText)
{
    // A text without a brace is a program identifier (see the class registry's tests).
    const char16_t* bad[] = {u"{", u"{12345678-9ABC-DEF0-0123-456789ABCDEF",
                             u"{12345678-9ABC-DEF0-0123-456789ABCDEG}",
                             u"{12345678-9ABC-DEF0-0123-456789ABCDEF}x"};
    for (const char16_t* text : bad) {
        // Starts as a real value so that GUID_NULL afterwards proves the failed parse cleared it.
        GUID g = kSample;
        EXPECT_EQ(CLSIDFromString(text, &g), E_INVALIDARG);
        EXPECT_EQ(g, GUID_NULL);
    }
}
