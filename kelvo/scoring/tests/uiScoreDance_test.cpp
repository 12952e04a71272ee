/*
 * Checks how the dance panel turns a dance definition into sequence buttons and how it hands the
 * same sequences to the uiScoreElement keypads named pattern_sq1 to pattern_sq8. The tests give
 * info records to a built screen, then read back button boxes, attributes, pixels and sent
 * messages. Within a test the panel keeps its state from one record to the next, so a later
 * definition has to replace what an earlier one set up. A button's x, y, width and height are
 * fractions of the panel, while its left, top, right and bottom are pixels counted from the
 * panel's corner.
 */
#include "kelvo/scoring/uiScoreDance.h"

#include "kelvo/app/tests/pixels.h"
#include "kelvo/scoring/tests/scoringScreen.h"
#include "kelvo/scoring/tests/text.h"
#include "kelvo/scoring/uiScoreElement.h"
#include "kelvo/scoring/uiScoreElement2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vtest::ScoringScreen;
using vtest::text;

namespace {

using Sent = std::vector<std::u16string>;

std::u16string attr(const xmlNode& node, const char16_t* name)
{
    // An absent attribute has to read differently from an empty one: a keypad beyond the end of a
    // code list must come out as "0||", with text and elem present but empty.
    const char16_t* t = node.attrText(name);
    return t ? t : u"<missing>";
}

struct Box {
    double x, y, width, height;
    // A null caption or command is not compared, so a row can pin down the geometry alone.
    const char16_t* caption;
    const char16_t* command;
};

// The dance panel on the left half of the screen (401 x 601 pixels), the dance's name object and
// the eight sequence keypads on the right.
class DancePanel : public testing::Test {
protected:
    void SetUp() override
    {
        panel = screen.add<uiScoreDance>(u"uiScoreDance",
                                         u"x=\"0\" y=\"0\" width=\"0.5\" height=\"1\" color=\"0x203040\" textcolor=\"0xFFFFFF\"");
        ASSERT_NE(panel, nullptr);
        title = screen.add<uiObject>(u"uiPanel", u"name=\"pattern_name\" x=\"0.5\" width=\"0.5\" height=\"0.1\"");
        for (int k = 1; k <= 8; ++k) {
            // Keypad k starts at y = 0.1 k and is 0.1 high, so the eight fill 0.1 to 0.9 without
            // overlapping.
            vcore::str attributes;
            attributes.sprintf(u"name=\"pattern_sq%d\" x=\"0.5\" y=\"%.3f\" width=\"0.5\" height=\"0.1\" layout=\"D4\"", k,
                               0.1 * k);
            keypads.push_back(screen.add<uiScoreElement>(u"uiScoreElement", attributes.getWCStr()));
        }
        // Another keypad kind of the same name is not one of the dance's.
        other = screen.add<uiScoreElement2>(u"uiScoreElement2", u"name=\"pattern_sq1\" text=\"keep\"");
        screen.complete();
    }

    void dance(const char16_t* family, const char16_t* definition)
    {
        // After the record's two leading words come the family code, the definition and two parts
        // of the dance's name, which the panel joins with a blank.
        screen.give({u"info", u"zav_dance", family, definition, u"Ravensburger", u"Waltz"});
    }
    int buttonCount() const
    {
        // button(i) can be asked for each of the kButtons slots, used or not, so a slot counts as
        // used when its pixel box has a width. The count does not tell which slots are used;
        // expectButtons relies on the used ones coming first.
        int n = 0;
        for (int i = 0; i < uiScoreDance::kButtons; ++i)
            n += panel->button(i).right - panel->button(i).left > 0 ? 1 : 0;
        return n;
    }
    void expectButtons(const std::vector<Box>& boxes)
    {
        // A wrong count leaves only this helper, before unused slots are compared. The calling
        // loop still goes on to its next row.
        ASSERT_EQ(buttonCount(), static_cast<int>(boxes.size()));
        for (size_t i = 0; i < boxes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "button " << i);
            const uiScoreDance::Button& b = panel->button(static_cast<int>(i));
            EXPECT_NEAR(b.x, boxes[i].x, 1e-9);
            EXPECT_NEAR(b.y, boxes[i].y, 1e-9);
            EXPECT_NEAR(b.width, boxes[i].width, 1e-9);
            EXPECT_NEAR(b.height, boxes[i].height, 1e-9);
            if (boxes[i].caption) {
                EXPECT_EQ(text(b.caption), boxes[i].caption);
            }
            if (boxes[i].command) {
                EXPECT_EQ(text(b.command), boxes[i].command);
            }
        }
    }
    // Each keypad as "show|text|elem".
    std::vector<std::u16string> keypadSetup() const
    {
        std::vector<std::u16string> out;
        for (const uiScoreElement* k : keypads)
            out.push_back(attr(*k, u"show") + u"|" + attr(*k, u"text") + u"|" + attr(*k, u"elem"));
        return out;
    }

    ScoringScreen screen;
    uiScoreDance* panel = nullptr;
    uiObject* title = nullptr;
    std::vector<uiScoreElement*> keypads;
    uiScoreElement2* other = nullptr;
};

} // namespace

TEST_F(DancePanel, ButtonsFromTheDefinition)
{
    struct Row {
        const char* name;
        const char16_t* definition;
        std::vector<Box> boxes;
    };
    // One column is 0.32 wide from 0.34, so its middle is 0.5; two columns start at 0.14 and 0.54
    // and leave 0.14 free on either side. The height is three quarters of the pitch: 0.175 gives
    // 0.13125 and 0.15 gives 0.1125. A command is built from the family, the sequence number with
    // "Sq" and, where there are sections, the section number with "Se". An entry of a list after
    // the colon is sent as it stands, without the family.
    const Row rows[] = {
        {"three sequences, centred",
         u"3",
         {{0.34, 0.2, 0.32, 0.13125, u"1st Sequence", u"zav_element_createnext RW1Sq"},
          {0.34, 0.375, 0.32, 0.13125, u"2nd Sequence", u"zav_element_createnext RW2Sq"},
          {0.34, 0.55, 0.32, 0.13125, u"3rd Sequence", u"zav_element_createnext RW3Sq"}}},
        {"five sequences: pitch 0.15",
         u"5",
         {{0.34, 0.2, 0.32, 0.1125, nullptr, nullptr},
          {0.34, 0.35, 0.32, 0.1125, nullptr, nullptr},
          {0.34, 0.5, 0.32, 0.1125, nullptr, nullptr},
          {0.34, 0.65, 0.32, 0.1125, nullptr, nullptr},
          {0.34, 0.8, 0.32, 0.1125, u"5th Sequence", nullptr}}},
        {"two sequences of two sections",
         u"2,2",
         {{0.14, 0.2, 0.32, 0.13125, u"1st Sequence\n  1st Section", u"zav_element_createnext RW1Sq1Se"},
          {0.54, 0.2, 0.32, 0.13125, u"1st Sequence\n  2nd Section", u"zav_element_createnext RW1Sq2Se"},
          {0.14, 0.375, 0.32, 0.13125, u"2nd Sequence\n  1st Section", u"zav_element_createnext RW2Sq1Se"},
          {0.54, 0.375, 0.32, 0.13125, u"2nd Sequence\n  2nd Section", u"zav_element_createnext RW2Sq2Se"}}},
        {"a list of three codes: pitch held at 0.15",
         u":1MB,2MB,3MB",
         {{0.2, 0.2, 0.6, 0.1125, u"1MB", u"zav_element_createnext 1MB"},
          {0.2, 0.35, 0.6, 0.1125, u"2MB", u"zav_element_createnext 2MB"},
          {0.2, 0.5, 0.6, 0.1125, u"3MB", u"zav_element_createnext 3MB"}}},
        {"empty entries are skipped",
         u":A,,B,",
         {{0.2, 0.2, 0.6, 0.1125, u"A", nullptr}, {0.2, 0.35, 0.6, 0.1125, u"B", nullptr}}},
        {"the ice dance test has no buttons", u"!AT", {}},
        {"no number", u"x3", {}},
        {"hexadecimal", u"0x1", {{0.34, 0.2, 0.32, 0.13125, u"1st Sequence", nullptr}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one panel, so each also checks that the previous buttons are gone: "!AT"
        // follows a row with two buttons and must leave none.
        dance(u"RW", r.definition);
        expectButtons(r.boxes);
    }
}

TEST_F(DancePanel, OnlyEightButtonsAndOrdinalsBeyondTheSixth)
{
    dance(u"RW", u":a,b,c,d,e,f,g,h");
    EXPECT_EQ(buttonCount(), 8);
    EXPECT_NEAR(panel->button(7).y, 0.2 + 7 * 0.1, 1e-9) << "eight entries: pitch 0.1";

    // Entries past the eighth are dropped from the end, so the last slot still holds "h".
    dance(u"RW", u":a,b,c,d,e,f,g,h,i,j");
    EXPECT_EQ(buttonCount(), 8);
    EXPECT_EQ(text(panel->button(7).caption), u"h");

    dance(u"RW", u"9");
    EXPECT_EQ(buttonCount(), 8);
    EXPECT_EQ(text(panel->button(7).caption), u"8th Sequence");
    EXPECT_EQ(text(panel->button(7).command), u"zav_element_createnext RW8Sq");

    // Sections count faster than sequences: with 1000 sections to a sequence, the eight slots are
    // used up by sections 1 to 8 of the first one.
    dance(u"RW", u"3,1000");
    EXPECT_EQ(buttonCount(), 8);
    EXPECT_EQ(text(panel->button(7).caption), u"1st Sequence\n  8th Section");

    // The product of these two numbers does not fit an int, so the limit of eight must not depend
    // on multiplying them as ints.
    dance(u"RW", u"2147483647,2147483647");
    EXPECT_EQ(buttonCount(), 8);
}

TEST_F(DancePanel, DanceInfoSetsTheAttributesAndTheNameObjects)
{
    dance(u"RW", u"3");
    // The panel keeps the family and the definition as its own attributes, and a segment record
    // can later rebuild from them.
    EXPECT_EQ(attr(*panel, u"elem"), u"RW");
    EXPECT_EQ(attr(*panel, u"def"), u"3");
    EXPECT_EQ(attr(*panel, u"dance"), u"Ravensburger Waltz");
    EXPECT_EQ(attr(*title, u"text"), u"Ravensburger Waltz");
    // The title lies in the top of the panel, drawn on its background.
    const vwin::vPixmap p = screen.picture();
    EXPECT_EQ(vtest::rgbAt(p, panel->left + 2, panel->top + 2), 0x203040u);
}

TEST_F(DancePanel, KeypadsTakeOneSequenceEach)
{
    // The hidden keypads are set up too: they get show 0 but still the caption and code of the
    // sequence they would stand for.
    dance(u"RW", u"3");
    EXPECT_EQ(keypadSetup(), (std::vector<std::u16string>{
                                 u"1|1st Sequence|RW1Sq", u"1|2nd Sequence|RW2Sq", u"1|3rd Sequence|RW3Sq",
                                 u"0|4th Sequence|RW4Sq", u"0|5th Sequence|RW5Sq", u"0|6th Sequence|RW6Sq",
                                 u"0|7th Sequence|RW7Sq", u"0|8th Sequence|RW8Sq"}));
    // Each keypad built its keys anew: its family key carries the sequence.
    const uiScoreKey* family = keypads[1]->key(0);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(text(family->caption), u"2nd Sequence");
    EXPECT_TRUE(keypads[2]->isVisible());
    EXPECT_FALSE(keypads[3]->isVisible());
    EXPECT_EQ(attr(*other, u"text"), u"keep");

    // Two sequences of three sections need six keypads. The numbering runs on past them, so
    // keypads seven and eight carry the third sequence and are hidden.
    dance(u"YP", u"2,3");
    EXPECT_EQ(keypadSetup(), (std::vector<std::u16string>{
                                 u"1|1st Seq - 1st Sec|YP1Sq1Se", u"1|1st Seq - 2nd Sec|YP1Sq2Se",
                                 u"1|1st Seq - 3rd Sec|YP1Sq3Se", u"1|2nd Seq - 1st Sec|YP2Sq1Se",
                                 u"1|2nd Seq - 2nd Sec|YP2Sq2Se", u"1|2nd Seq - 3rd Sec|YP2Sq3Se",
                                 u"0|3rd Seq - 1st Sec|YP3Sq1Se", u"0|3rd Seq - 2nd Sec|YP3Sq2Se"}));

    // A code list has nothing to count on with, so keypads past its end get empty texts.
    dance(u"YP", u":1MB,2MB");
    EXPECT_EQ(keypadSetup()[1], u"1|2MB|2MB");
    EXPECT_EQ(keypadSetup()[2], u"0||");
}

TEST_F(DancePanel, IceDanceTestBySegment)
{
    // For "!AT" the segment's last field picks the division: "d" gives two whole sequences, "c"
    // two sequences of two sections. Here the segment comes before the dance, so the panel must
    // have remembered it.
    screen.give({u"info", u"zav_segment", u"Pattern dance", u"d"});
    dance(u"AT", u"!AT");
    EXPECT_EQ(buttonCount(), 0);
    EXPECT_EQ(attr(*panel, u"def"), u"!AT");
    std::vector<std::u16string> setup = keypadSetup();
    EXPECT_EQ(setup[0], u"1|1st Sequence|AT1Sq");
    EXPECT_EQ(setup[1], u"1|2nd Sequence|AT2Sq");
    EXPECT_EQ(setup[2], u"0|3rd Sequence|AT3Sq");

    // No new dance record follows: the panel has to redo the keypads from the definition it kept.
    screen.give({u"info", u"zav_segment", u"Pattern dance", u"c"});
    EXPECT_EQ(attr(*panel, u"type"), u"c");
    setup = keypadSetup();
    EXPECT_EQ(setup[0], u"1|1st Seq - 1st Sec|AT1Sq1Se");
    EXPECT_EQ(setup[3], u"1|2nd Seq - 2nd Sec|AT2Sq2Se");
    EXPECT_EQ(setup[4], u"0|3rd Seq - 1st Sec|AT3Sq1Se");
}

TEST(DancePanelSegment, SegmentAloneRebuildsFromTheAttributes)
{
    ScoringScreen screen;
    // Definition and family come from the layout here. Only one keypad exists, so the panel also
    // has to cope with the other seven and the name object being absent.
    auto* panel = screen.add<uiScoreDance>(u"uiScoreDance", u"width=\"0.5\" height=\"1\" def=\"2\" elem=\"FS\"");
    auto* keypad = screen.add<uiScoreElement>(u"uiScoreElement", u"name=\"pattern_sq2\" x=\"0.5\" width=\"0.5\" height=\"0.1\"");
    screen.complete();
    screen.give({u"info", u"zav_segment", u"Rhythm dance", u"r"});
    // 0.32 of 401 pixels is 128.32, cut to 128.
    EXPECT_EQ(panel->button(1).right - panel->button(1).left, static_cast<int>(0.32 * 401));
    EXPECT_EQ(attr(*keypad, u"elem"), u"FS2Sq");
}

TEST_F(DancePanel, PressSendsOnceAndHoldsUntilTheRelease)
{
    dance(u"RW", u"3");
    const uiScoreDance::Button& second = panel->button(1);
    const POINT on = screen.at(panel->left + second.left + 10, panel->top + second.top + 10);
    vtest::press(on);
    // Taken before the release, so it is the press that sends. The blank in the command separates
    // two fields, shown here as "|".
    EXPECT_EQ(screen.takeSent(), (Sent{u"zav_element_createnext|RW2Sq"}));
    EXPECT_TRUE(second.held);
    const int x = panel->left + second.left + 2;
    const int y = panel->top + second.top + 2;
    // The same pixel is read from the screen and from the face, two pixels in from the button's
    // corner: faces[1] is the held look, faces[0] the released one.
    EXPECT_EQ(vtest::rgbAt(screen.picture(), x, y), vtest::rgbAt(second.faces[1], 2, 2));
    // The new point is still inside the button, which is about 128 by 78 pixels.
    vtest::moveTo(screen.at(panel->left + second.left + 40, panel->top + second.top + 20));
    EXPECT_TRUE(second.held) << "a move keeps it held";
    vtest::release(screen.at(panel->left + second.left + 40, panel->top + second.top + 20));
    EXPECT_FALSE(second.held);
    EXPECT_TRUE(screen.takeSent().empty()) << "the release sends nothing";
    EXPECT_EQ(vtest::rgbAt(screen.picture(), x, y), vtest::rgbAt(second.faces[0], 2, 2));

    // The first button starts at about 136, 120 in the panel, so this point is bare background.
    screen.tap(panel->left + 5, panel->top + 5);
    EXPECT_TRUE(screen.takeSent().empty()) << "outside every button";
}
