/*
 * Checks the message list directly, without a window: how adding and removing change its order,
 * how much height it leaves the video, and which colours a text gets. Each test fills fresh lists
 * or calls the static colour function, so none depends on another.
 */
#include "kelvo/replay/replayMessages.h"

#include <gtest/gtest.h>

#include <string>

TEST(ReplayMessages, NewestFirstAndNoTwoEqualWithoutRegardToCase)
{
    replayMessages m;
    m.add(vcore::str(u"HURRY UP!"));
    m.add(vcore::str(u"Please wait"));
    // Equal to the first text but for case: it replaces that one and moves to the front in its new
    // spelling.
    m.add(vcore::str(u"hurry up!"));
    ASSERT_EQ(m.count(), 2u);
    EXPECT_EQ(*m.text(0), u"hurry up!");
    EXPECT_EQ(*m.text(1), u"Please wait");

    m.add(vcore::str(u"PLEASE check"));
    m.add(vcore::str(u"Pleas"));
    // Takes out both "PLEASE check" and "Please wait", as case is ignored here too.
    EXPECT_TRUE(m.removeStarting(u"Please"));
    ASSERT_EQ(m.count(), 2u) << "a text shorter than the prefix stays";
    EXPECT_EQ(*m.text(0), u"Pleas");
    EXPECT_TRUE(m.remove(u"HURRY UP!"));
    EXPECT_FALSE(m.remove(u"HURRY UP!"));
    EXPECT_EQ(m.count(), 1u);
}

TEST(ReplayMessages, AtMostNineBandsLeaveTheVideoATenth)
{
    struct Row {
        int messages;
        int height;
        int video;
    } rows[] = {
        {0, 600, 600}, {1, 600, 540}, {9, 600, 60}, {10, 600, 60}, {30, 600, 60},
        {3, 205, 145}, // bands of 20: the remainder stays with the video
        {9, 9, 9},     // no room for a band
        {1, 0, 1},     // never below 1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.messages << " messages in " << row.height);
        replayMessages m;
        // The texts must differ even without case, or they would merge; 30 of them run from 'A' to
        // '^', short of the small letters.
        for (int i = 0; i < row.messages; ++i)
            m.add(vcore::str(std::u16string(u"note " + std::u16string(1, static_cast<char16_t>(u'A' + i))).c_str()));
        EXPECT_EQ(m.videoHeight(row.height), row.video);
    }
}

TEST(ReplayMessages, ColourByText)
{
    struct Row {
        const char16_t* text;
        uint32_t band;
        uint32_t ink;
    } rows[] = {
        {u"HURRY UP!", 0xFFFF0000, 0xFFFFFF00},
        {u"Please check!", 0xFFFF0000, 0xFFFFFF00},
        {u"Please CHECK element 3", 0xFFE06000, 0xFFFFFFFF},
        {u"Judges panel is locked.", 0xFF00FF00, 0xFF000000},
    };
    for (const Row& row : rows) {
        // No row expects 0, so a colour left unset fails.
        uint32_t band = 0;
        uint32_t ink = 0;
        replayMessages::colours(vcore::str(row.text), band, ink);
        EXPECT_EQ(band, row.band);
        EXPECT_EQ(ink, row.ink);
    }
}
