/*
 * Checks the two steps that lead from the program's argument to a layout file. kelvoLayoutName
 * picks a layout by the argument's first letter or passes the argument on, and kelvoLayoutFile
 * matches a name against the files on disk, ignoring case only in its last part. Each test is a
 * table of rows, and text() turns the results into standard strings that gtest can compare.
 */
#include "kelvo/app/KelvoStartup.h"

#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

namespace {

std::u16string text(const vcore::str& s)
{
    // Taking the length from len() keeps a null character inside the string from hiding a
    // difference behind it.
    return std::u16string(s.getWCStr(), s.len());
}

} // namespace

TEST(KelvoLayoutChoice, FirstLetterOfTheArgumentInAnyCase)
{
    struct Row {
        const char* name;
        const char16_t* argument; // null: no argument
        const char16_t* layout;
    };
    // Only the first letter decides: "event.xml" starts with e and so selects the expert layout,
    // although it looks like a file name. "MyLayout.xml" and "/srv/rink/Layout.xml" start with no
    // choosing letter and pass through unchanged.
    const Row rows[] = {
        {"no argument", nullptr, u"ZAVJudgeGUI.xml"},
        {"empty argument", u"", u"ZAVJudgeGUI.xml"},
        {"j", u"j", u"ZAVJudgeGUI.xml"},
        {"capital J and more", u"Judge3", u"ZAVJudgeGUI.xml"},
        {"t", u"t", u"test.xml"},
        {"capital T and more", u"Test", u"test.xml"},
        {"d", u"dist", u"ZAVJudgeGUI_dist.xml"},
        {"capital D", u"D", u"ZAVJudgeGUI_dist.xml"},
        {"e", u"expert", u"ZAVExpertGUI.xml"},
        {"capital E", u"E", u"ZAVExpertGUI.xml"},
        {"n", u"n", u"ZAVJudgeGUI_5.xml"},
        {"capital N", u"Nine", u"ZAVJudgeGUI_5.xml"},
        {"a file name as given", u"MyLayout.xml", u"MyLayout.xml"},
        {"a path", u"/srv/rink/Layout.xml", u"/srv/rink/Layout.xml"},
        {"a name with a blank", u"rink layout.xml", u"rink layout.xml"},
        {"a name beginning with a letter that chooses", u"event.xml", u"ZAVExpertGUI.xml"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text(kelvoLayoutName(row.argument)), row.layout);
    }
}

TEST(KelvoLayoutChoice, ExactNameFirstThenTheSameNameInAnyCase)
{
    ASSERT_TRUE(vtest::writeFile("Rink.XML", "<uiWidget/>"));
    ASSERT_TRUE(vtest::writeFile("zavjudgegui.xml", "<uiWidget/>"));
    ASSERT_TRUE(vtest::writeFile("both.xml", "<uiWidget/>"));
    ASSERT_TRUE(vtest::writeFile("BOTH.xml", "<uiWidget/>"));
    // This pair differs only in case, so it needs a file system that tells case apart; elsewhere
    // the second write would replace the first.
    ASSERT_TRUE(vtest::writeFile("Twice.xml", "<uiWidget/>"));
    ASSERT_TRUE(vtest::writeFile("TWICE.xml", "<uiWidget/>"));
    ASSERT_EQ(::mkdir("layouts", 0755), 0);
    ASSERT_TRUE(vtest::writeFile("layouts/Station.xml", "<uiWidget/>"));

    struct Row {
        const char* name;
        const char16_t* given;
        const char16_t* read;
    };
    // For "twice.xml" neither file matches exactly. The two names first differ at their second
    // letter, where W (0x57) comes before w (0x77), so TWICE.xml wins over Twice.xml.
    const Row rows[] = {
        {"exact name", u"Rink.XML", u"Rink.XML"},
        {"other case", u"rink.xml", u"Rink.XML"},
        {"a chosen layout in other case", u"ZAVJudgeGUI.xml", u"zavjudgegui.xml"},
        {"the exact one of two", u"BOTH.xml", u"BOTH.xml"},
        {"of two in other cases, the first in code-point order", u"twice.xml", u"TWICE.xml"},
        {"in a folder", u"layouts/station.XML", u"layouts/Station.xml"},
        {"the folder's case is not changed", u"Layouts/Station.xml", u"Layouts/Station.xml"},
        {"missing", u"none.xml", u"none.xml"},
        {"only part of a name", u"rink", u"rink"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A name without a match comes back as it was given, not empty.
        EXPECT_EQ(text(kelvoLayoutFile(vcore::str(row.given))), row.read);
    }
}
