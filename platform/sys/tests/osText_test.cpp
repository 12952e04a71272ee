/*
 * Checks the conversion between UTF-16 text and the system's byte strings in both directions:
 * well-formed text must come back equal, and malformed input on either side still gives a fixed
 * result.
 */
#include "platform/sys/osText.h"

#include <gtest/gtest.h>

using platform::fromOsText;
using platform::toOsText;

TEST(OsText, RoundTripsEveryPlane)
{
    const std::u16string texts[] = {u"", u"plain.ini", u"Zürich", u"Łódź", u"\u20AC 5",
                                    u"\U0001F600 face"};
    for (const auto& t : texts) {
        SCOPED_TRACE(toOsText(t));
        EXPECT_EQ(fromOsText(toOsText(t)), t);
    }
}

TEST(OsText, SurrogatePairIsOneFourByteSequence)
{
    EXPECT_EQ(toOsText(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(OsText, LoneSurrogateBecomesReplacementCharacter)
{
    // An array, because a universal character name in a literal cannot name a surrogate; the
    // closing 0 ends the string.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    // The literal is split because a hex escape swallows every hex digit after it, and b is one.
    EXPECT_EQ(toOsText(lone), "a\xEF\xBF\xBD" "b");
}

TEST(OsText, MalformedBytesBecomeTheirOwnCharacters)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    // A byte outside a valid sequence becomes the code point of the same number: E2 82 lacks its
    // third byte and gives U+00E2, U+0082.
    const Row rows[] = {
        {"lone continuation", "a\x80z", u"a\u0080z"},
        {"cut at the end", "a\xC3", u"a\u00C3"},
        {"cut three-byte", "\xE2\x82", u"\u00E2\u0082"},
        {"overlong slash", "\xC0\xAF", u"\u00C0\u00AF"},
        {"encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
        {"latin-1 name", "caf\xE9", u"caf\u00E9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fromOsText(row.bytes), row.text);
    }
}
