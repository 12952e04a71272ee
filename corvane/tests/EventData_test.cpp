/*
 * Checks how names are stored and forgotten. Start number n sits at index n - 1 of the list, gaps
 * hold empty strings, and a number without a name reads as a numbered default. A new event,
 * category or segment name empties the list.
 */
#include "corvane/EventData.h"

#include <gtest/gtest.h>

namespace {

TEST(EventData, ParticipantsByStartNumberWithTheirBlanksCollapsed)
{
    EventData names;
    names.onParticipant(3, "  Anna   Example  ");
    EXPECT_EQ(names.participants(), QStringList({"", "", "Anna Example"}));

    struct Row {
        int nr;
        const char* name;
    };
    // The default pads the number to two digits and does not cut longer ones, so 4 gives "04" and
    // 123 stays. Numbers below 1 read as number 1.
    const Row rows[] = {
        {1, "Competitor 01"},  {3, "Anna Example"}, {4, "Competitor 04"},
        {0, "Competitor 01"},  {-5, "Competitor 01"}, {123, "Competitor 123"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nr);
        EXPECT_EQ(names.participantName(row.nr), row.name);
    }

    names.onParticipant(2, "X");
    EXPECT_EQ(names.participants(), QStringList({"", "X", "Anna Example"}));
    // The expert station pads the name to 30 characters and adds the nation.
    names.onParticipant(1, "Bea Sample                    GER");
    EXPECT_EQ(names.participantName(1), "Bea Sample GER");
    // Nothing is stored for numbers of 0 and below; an empty name leaves the default.
    names.onParticipant(0, "Nobody");
    names.onParticipant(-2, "Nobody");
    // Blanks collapse to an empty name, which replaces the "X" stored before. The list keeps its
    // three entries.
    names.onParticipant(2, "   ");
    EXPECT_EQ(names.participants(), QStringList({"Bea Sample GER", "", "Anna Example"}));
    EXPECT_EQ(names.participantName(2), "Competitor 02");
}

TEST(EventData, ANewEventCategoryOrSegmentForgetsTheParticipants)
{
    // Member pointers let one loop body run all three setter and getter pairs.
    struct Row {
        const char* name;
        void (EventData::*slot)(QString);
        const QString& (EventData::*read)() const;
    };
    const Row rows[] = {
        {"event", &EventData::onEventName, &EventData::eventName},
        {"category", &EventData::onCategoryName, &EventData::categoryName},
        {"segment", &EventData::onSegmentName, &EventData::segmentName},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new object per row ties the clearing to the one slot under test.
        EventData names;
        names.onParticipant(3, "Anna Example");
        (names.*row.slot)("  Grand Prix \t");
        EXPECT_EQ((names.*row.read)(), "Grand Prix");
        EXPECT_TRUE(names.participants().isEmpty());
        EXPECT_EQ(names.participantName(3), "Competitor 03");
    }
}

} // namespace
