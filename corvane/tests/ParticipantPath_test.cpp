/*
 * Checks how ParticipantPath::of builds a recording's folder and path from the root, event,
 * category, segment, start number and participant. Slashes of either kind split the event and
 * category into folder levels, while in the participant's name they become dashes. Levels that are
 * empty or only dots are dropped, so the result stays below the root, and a part with nothing left
 * gets a fixed fallback name.
 */
#include "corvane/ParticipantPath.h"

#include <gtest/gtest.h>

namespace {

TEST(ParticipantPath, NamesTheRecordingBelowTheRoot)
{
    // The expected folder ends in a slash, and the path is that folder followed by the number,
    // padded to two digits, a space and the name, with no file extension.
    struct Row {
        const char* name;
        QString root;
        QString event;
        QString category;
        QString segment;
        int nr;
        QString participant;
        QString folder;
        QString path;
    };
    // Two dots are dropped as a level, not resolved: a/../../x gives a/x, where resolving it would
    // climb out of rec. Category and segment are joined with a space before the split, so "./.."
    // and "/" leave no usable level and the folder becomes Segment.
    const Row rows[] = {
        {"names as they come, a backslash root", "D:\\video", " Grand Prix ", "Ladies", "", 7,
         "A/B\\C", "D:/video/Grand Prix/Ladies/", "D:/video/Grand Prix/Ladies/07 A-B-C"},
        {"category and segment", "D:/video/", "Grand Prix", "Ladies", "Short Program", 3,
         "Anna Example", "D:/video/Grand Prix/Ladies Short Program/",
         "D:/video/Grand Prix/Ladies Short Program/03 Anna Example"},
        {"nothing known yet", ".", "", "", "", 1, "Competitor 01", "./Event/Segment/",
         "./Event/Segment/01 Competitor 01"},
        {"only the segment", ".", "", "", "Free Skating", 2, "B", "./Event/Free Skating/",
         "./Event/Free Skating/02 B"},
        {"a number of three digits", ".", "E", "C", "S", 123, "X", "./E/C S/", "./E/C S/123 X"},
        {"number 0", ".", "E", "C", "", 0, "Competitor 01", "./E/C/", "./E/C/00 Competitor 01"},
        {"no name at all", ".", "E", "C", "", 4, "  ", "./E/C/", "./E/C/04 Participant"},
        {"a slash in the event adds a level", ".", "Cup/2024", "C", "", 1, "N", "./Cup/2024/C/",
         "./Cup/2024/C/01 N"},
        {"a backslash in the category adds a level", ".", "E", "Ladies\\Junior", "", 1, "N",
         "./E/Ladies/Junior/", "./E/Ladies/Junior/01 N"},
        {"an event of two dots", ".", "..", "C", "", 1, "N", "./Event/C/", "./Event/C/01 N"},
        {"an event that climbs", "rec", "a/../../x", "C", "", 1, "N", "rec/a/x/C/",
         "rec/a/x/C/01 N"},
        {"a leading slash in the event", "rec", "/etc", "C", "", 1, "N", "rec/etc/C/",
         "rec/etc/C/01 N"},
        {"a leading backslash in the category", "rec", "E", "\\tmp", "x", 1, "N", "rec/E/tmp x/",
         "rec/E/tmp x/01 N"},
        {"a category of dots and slashes only", "rec", "E", "./..", "/", 1, "N",
         "rec/E/Segment/", "rec/E/Segment/01 N"},
        {"levels trimmed", "rec", " a / b ", "C", "", 1, "N", "rec/a/b/C/", "rec/a/b/C/01 N"},
        {"a participant called two dots stays a file", "rec", "E", "C", "", 1, "..",
         "rec/E/C/", "rec/E/C/01 .."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ParticipantPath p = ParticipantPath::of(row.root, row.event, row.category,
                                                      row.segment, row.nr, row.participant);
        EXPECT_EQ(p.folder.toStdString(), row.folder.toStdString());
        EXPECT_EQ(p.path.toStdString(), row.path.toStdString());
    }
}

} // namespace
