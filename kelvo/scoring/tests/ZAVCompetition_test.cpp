/*
 * Checks how a competition turns short codes and texts from outside into its state, and how
 * element commands become reply messages. Most tests build their own competition, call the setters
 * and read the fields back, often from a table whose rows each get a new object. The message tests
 * share a fixture with element 5 current, so rows that set the code or the element's info
 * overwrite what the row before left. Element, judge and participant numbers count from 1, and bad
 * numbers must leave the state alone.
 */
#include "kelvo/scoring/ZAVCompetition.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/scoring/tests/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vcore::str;
using vtest::text;
using vtest::texts;

namespace {

// A competition with element 5 being entered.
class ZAVCompetitionMessage : public testing::Test {
protected:
    // The element commands need a current element from 1 to 20. This 5 is the "05" in the expected
    // messages and the "5" passed to the element setters.
    void SetUp() override { comp.currentElement = 5; }

    // The message for a command, or "unchanged" when `out` was left alone.
    std::u16string message(const char16_t* name, const char16_t* arg, bool expected = true)
    {
        // The starting text tells an untouched `out` from one that was written empty.
        str out(u"unchanged");
        // The result and the text are checked apart, because a known command may return true and
        // still write no message, as for a wrong edge on 2A.
        EXPECT_EQ(comp.elementMessage(name, arg, out), expected);
        return text(out);
    }

    ZAVCompetition comp;
};

} // namespace

TEST(ZAVCompetition, StartsEmptyWithTwentyOneElements)
{
    ZAVCompetition comp;
    // Slots 0 to 20, so that an element's number is its index. Slot 0 exists but the setters
    // refuse the number 0.
    EXPECT_EQ(comp.elements.count(), 21u);
    for (uint32_t i = 0; i < comp.elements.count(); ++i) {
        EXPECT_EQ(comp.elements[i]->code.len(), 0u);
        EXPECT_EQ(comp.elements[i]->info.len(), 0u);
        EXPECT_FALSE(comp.elements[i]->review);
    }
    EXPECT_EQ(comp.segmentCode, ' ');
    EXPECT_EQ(comp.disciplineCode, ' ');
    EXPECT_EQ(comp.currentParticipant, 0);
    EXPECT_EQ(comp.currentElement, -1);
    EXPECT_EQ(comp.judgeIndex, 0);
    // The counts are unsigned, so a sum of 0 shows that the four lists are all empty.
    EXPECT_EQ(comp.participantNames.count() + comp.participantNations.count() +
                  comp.judgeNames.count() + comp.deductions.count(),
              0u);
    EXPECT_FALSE(comp.isReferee || comp.isExam || comp.calcConnected || comp.reviewMode ||
                 comp.participantChanged || comp.blindScreen || comp.recording);
    for (const auto& judge : comp.judgeElementFlags)
        for (bool flag : judge)
            EXPECT_FALSE(flag);
    EXPECT_EQ(text(comp.currentCode), u"");
    EXPECT_TRUE(comp.elements.autoDelete() && comp.deductions.autoDelete() &&
                comp.judgeNames.autoDelete() && comp.participantNames.autoDelete() &&
                comp.participantNations.autoDelete());
    // The current code is an element code: it splits at "+".
    comp.currentCode = u"3Lz+3T";
    EXPECT_EQ(comp.currentCode.parts().count(), 2u);
}

// Case matters for some level letters and not for others. 'j' and 'J' both mean Junior, but only
// the small letters 'a' to 'k' are customized levels, so 'K' and 'A' fall to Other, and so does
// 'l', just past the range. '\xe9' is negative where char is signed and must still end up as
// Other.
TEST(ZAVCompetition, LevelCodes)
{
    struct Row {
        char code;
        const char16_t* name;
    } rows[] = {
        {'j', u"Junior"},
        {'J', u"Junior"},
        {'m', u"Mixed Age"},
        {'M', u"Mixed Age"},
        {'n', u"Novice"},
        {'r', u"Basic Novice"},
        {'s', u"Senior"},
        {'t', u"Basic Novice A"},
        {'u', u"Basic Novice B"},
        {'V', u"Advanced Novice"},
        {'0', u"Customized Level 0"},
        {'7', u"Customized Level 7"},
        {'9', u"Customized Level 9"},
        {'a', u"Customized Level A"},
        {'k', u"Customized Level K"},
        {'K', u"Other"},
        {'A', u"Other"},
        {'l', u"Other"},
        {'z', u"Other"},
        {'\xe9', u"Other"},
        {' ', u"Other"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "level '" << row.code << "'");
        ZAVCompetition comp;
        comp.setCategory(row.code, 'f', 's', u"x");
        EXPECT_EQ(text(comp.levelName), row.name);
    }
}

// Gender and discipline letters are read in either case. The stored discipline code is the small
// letter, even for an unknown one: 'X' is named Other and kept as 'x'. Code that compares
// disciplineCode can therefore test small letters only.
TEST(ZAVCompetition, GenderAndDisciplineCodes)
{
    struct Row {
        char gender;
        const char16_t* genderName;
        char discipline;
        const char16_t* disciplineName;
        char disciplineCode;
    } rows[] = {
        {'f', u"Female", 'd', u"Dance", 'd'},
        {'F', u"Female", 'D', u"Dance", 'd'},
        {'m', u"Male", 'm', u"Mixed", 'm'},
        {'T', u"Teams", 'P', u"Pairs", 'p'},
        {'x', u"Other", 's', u"Single", 's'},
        {'?', u"Other", 't', u"Synchronized", 't'},
        {'w', u"Other", 'X', u"Other", 'x'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "gender '" << row.gender << "' discipline '"
                                        << row.discipline << "'");
        ZAVCompetition comp;
        comp.setCategory('s', row.gender, row.discipline, u"x");
        EXPECT_EQ(text(comp.genderName), row.genderName);
        EXPECT_EQ(text(comp.disciplineName), row.disciplineName);
        EXPECT_EQ(comp.disciplineCode, row.disciplineCode);
    }
}

TEST(ZAVCompetition, CategoryNameLosesBlanksAtBothEnds)
{
    ZAVCompetition comp;
    // Trimming from the right takes the last blank and stops at the tab, so the blank before the
    // tab stays as well.
    comp.setCategory('J', 'F', 'S', u"  Junior Ladies \t ");
    EXPECT_EQ(text(comp.levelName), u"Junior");
    EXPECT_EQ(text(comp.genderName), u"Female");
    EXPECT_EQ(text(comp.disciplineName), u"Single");
    EXPECT_EQ(comp.disciplineCode, 's');
    // Only blanks are trimmed.
    EXPECT_EQ(text(comp.categoryName), u"Junior Ladies \t");
    // Null is accepted as a name and replaces the earlier one with an empty text.
    comp.setCategory('J', 'F', 'S', nullptr);
    EXPECT_EQ(text(comp.categoryName), u"");
}

// As with the discipline, the code is stored as a small letter, whether it is known or not, and a
// digit is stored as it is. The segment's own name loses the blanks at both ends.
TEST(ZAVCompetition, SegmentCodes)
{
    struct Row {
        char code;
        const char16_t* name;
        char stored;
    } rows[] = {
        {'c', u"Pattern Dance", 'c'},
        {'D', u"Pattern Dance with Keypoints", 'd'},
        {'f', u"Free program/Dance", 'f'},
        {'o', u"Original Dance", 'o'},
        {'Q', u"Qualifying Free Skating", 'q'},
        {'s', u"Short program", 's'},
        {'x', u"Other", 'x'},
        {'1', u"Other", '1'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "segment '" << row.code << "'");
        ZAVCompetition comp;
        comp.setSegment(row.code, u"  Men Short Program  ");
        EXPECT_EQ(text(comp.segmentTypeName), row.name);
        EXPECT_EQ(comp.segmentCode, row.stored);
        EXPECT_EQ(text(comp.segmentName), u"Men Short Program");
    }
}

// Dance letters are case-sensitive, unlike segment letters: 'A' is the Swing Dance and 'a' the
// Austrian Waltz. The short code does not identify a row, since 'F' and 'G' share TTF and differ
// only in the definition, "2,2" against "2". 'H' is the last capital in use, so 'I' must empty all
// three texts. No segment is set here, which is why 'u' gives "2,2".
TEST(ZAVCompetition, PatternDances)
{
    struct Row {
        char code;
        const char16_t* name;
        const char16_t* shortCode;
        const char16_t* definition;
    } rows[] = {
        {'A', u"Swing Dance", u"SD", u"2"},
        {'B', u"Dutch Waltz", u"DW", u"2"},
        {'C', u"Willow Waltz", u"WiW", u"2"},
        {'D', u"Rhythm Blues", u"RB", u"3"},
        {'E', u"Argentine Tango", u"AT", u"2"},
        {'F', u"Tea-Time Foxtrott", u"TTF", u"2,2"},
        {'G', u"Tea-Time Foxtrott", u"TTF", u"2"},
        {'H', u"Finnstep", u"FS", u"2"},
        {'a', u"Austrian Waltz", u"OW", u"2,2"},
        {'b', u"Ravensburger Waltz", u"RW", u"2,2"},
        {'c', u"Yankee Polka", u"YP", u"2,2"},
        {'d', u"Midnight Blues", u"MB", u"2,2"},
        {'e', u"Fourteenstep", u"FO", u"4"},
        {'f', u"Foxtrot", u"FT", u"4"},
        {'g', u"Rocker Foxtrot", u"RF", u"4"},
        {'h', u"European Waltz", u"EW", u"2"},
        {'i', u"American Waltz", u"AW", u"2"},
        {'j', u"Westminster Waltz", u"WW", u"2,2"},
        {'k', u"Viennese Waltz", u"VW", u"3"},
        {'l', u"Starlight Waltz", u"SW", u"2,2"},
        {'m', u"Golden Waltz", u"GW", u"2,2"},
        {'n', u"Kilian", u"KI", u"6"},
        {'o', u"Quickstep", u"QS", u"4"},
        {'p', u"Paso Doble", u"PD", u"3"},
        {'q', u"Rhumba", u"RH", u"4"},
        {'r', u"Cha-Cha Congelado", u"CC", u"2"},
        {'s', u"Silver Samba", u"SS", u"2,2"},
        {'t', u"Tango", u"TA", u"2"},
        {'u', u"Argentine Tango", u"AT", u"2,2"},
        {'v', u"Tango Romantica", u"TR", u"2,2"},
        {'w', u"Blues", u"BL", u"3"},
        {'x', u"Finnstep", u"FS", u"2,2"},
        {'y', u"Tango Fiesta", u"TF", u"3"},
        {'z', u"Tango Canasta", u"TC", u"3"},
        {'I', u"", u"", u""},
        {'U', u"", u"", u""},
        {'0', u"", u"", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "dance '" << row.code << "'");
        ZAVCompetition comp;
        // A dance first, so an unknown code has texts to empty.
        comp.setDance('a');
        comp.setDance(row.code);
        EXPECT_EQ(text(comp.danceName), row.name);
        EXPECT_EQ(text(comp.danceCode), row.shortCode);
        EXPECT_EQ(text(comp.danceDefinition), row.definition);
    }
}

// setDance looks at the segment when it picks the definition for 'u', so the segment has to be set
// first. With 'D', stored as 'd', the definition is "2"; with 'c' it is "2,2". The dance is set
// again after each change of segment, and a caller that needs the matching definition should do
// the same.
TEST(ZAVCompetition, ArgentineTangoIsOneSequenceOfTwoWithKeyPoints)
{
    ZAVCompetition comp;
    comp.setSegment('D', u"Pattern Dance");
    comp.setDance('u');
    EXPECT_EQ(text(comp.danceDefinition), u"2");
    comp.setSegment('c', u"Pattern Dance");
    comp.setDance('u');
    EXPECT_EQ(text(comp.danceDefinition), u"2,2");
}

TEST(ZAVCompetition, JudgeNamesGrowTheList)
{
    ZAVCompetition comp;
    // Judge 3 goes to index 2, and the two places before it are filled with empty names.
    comp.setJudgeName(3, u"Judge Three");
    EXPECT_EQ(texts(comp.judgeNames), (std::vector<std::u16string>{u"", u"", u"Judge Three"}));
    comp.setJudgeName(1, u"Judge One");
    // Numbers below 1 are ignored: they neither grow the list nor overwrite the first judge.
    comp.setJudgeName(0, u"nobody");
    comp.setJudgeName(-5, u"nobody");
    EXPECT_EQ(texts(comp.judgeNames),
              (std::vector<std::u16string>{u"Judge One", u"", u"Judge Three"}));
}

// Names and nations are parallel lists indexed by number minus one, and setParticipant grows both.
// Reading with a number of 0 or less means the current participant. Number 1 is an empty filler
// and number 3 lies past the end, and both read as empty.
TEST(ZAVCompetition, ParticipantsAndTheirNations)
{
    ZAVCompetition comp;
    comp.setParticipant(2, u"Skater Two", u"AUT");
    EXPECT_EQ(texts(comp.participantNames), (std::vector<std::u16string>{u"", u"Skater Two"}));
    EXPECT_EQ(texts(comp.participantNations), (std::vector<std::u16string>{u"", u"AUT"}));
    comp.currentParticipant = 2;
    struct Row {
        int n;
        const char16_t* name;
        const char16_t* nation;
    } rows[] = {
        {2, u"Skater Two", u"AUT"},
        {0, u"Skater Two", u"AUT"},
        {-1, u"Skater Two", u"AUT"},
        {1, u"", u""},
        {3, u"", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        EXPECT_EQ(text(comp.participantName(row.n)), row.name);
        EXPECT_EQ(text(comp.participantNation(row.n)), row.nation);
    }
    // The fallback is range-checked too: the current participant 9 is beyond the two entries and
    // gives an empty name.
    comp.currentParticipant = 9;
    EXPECT_EQ(text(comp.participantName(0)), u"");
}

// Numbers come as text, decimal or hexadecimal with 0x, so "0x14" is element 20. Text that is no
// number, the number 0 and values that do not fit are refused. "0xFFFFFFFF" and "99999999999" are
// there because an overflow must not wrap round into the range 1 to 20. The four setters have to
// agree on which numbers they accept.
TEST(ZAVCompetition, ElementNumbersOutsideOneToTwentyAreRefused)
{
    struct Row {
        const char16_t* number;
        int element;  // 0: refused
    } rows[] = {
        {u"1", 1},    {u"20", 20},        {u"05", 5},          {u"0x05", 5},
        {u"0x14", 20}, {u"0", 0},         {u"21", 0},          {u"-1", 0},
        {u"abc", 0},  {u"", 0},           {u"99999999999", 0}, {u"0xFFFFFFFF", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(row.number)));
        ZAVCompetition comp;
        const bool accepted = row.element != 0;
        EXPECT_EQ(comp.setElementCode(row.number, u"3Lz"), accepted);
        EXPECT_EQ(comp.setElementInfo(row.number, u"<"), accepted);
        EXPECT_EQ(comp.setElementReview(row.number, u"1"), accepted);
        // setElementTypeName prints the reduced parts to standard output. The capture keeps that
        // out of the test log, and it must be ended before the next row starts another.
        testing::internal::CaptureStdout();
        EXPECT_EQ(comp.setElementTypeName(row.number, u"B4"), accepted);
        testing::internal::GetCapturedStdout();
        // Goes through slot 0 and the untouched slots too, so a refused number that wrote
        // somewhere else would be seen.
        for (int n = 0; n <= ZAVCompetition::elementCount; ++n) {
            const ZAVElementEntry* entry = comp.elements[n];
            // A refused row has element 0, which would match slot 0, so `accepted` is needed as
            // well.
            const bool addressed = n == row.element && accepted;
            // The type name is set last and goes into the same field as the code, so "B4" has
            // replaced "3Lz" with "Block".
            EXPECT_EQ(text(entry->code), addressed ? u"Block" : u"");
            EXPECT_EQ(text(entry->info), addressed ? u"<" : u"");
            EXPECT_EQ(entry->review, addressed);
        }
    }
}

TEST(ZAVCompetition, ElementFields)
{
    ZAVCompetition comp;
    EXPECT_TRUE(comp.setElementCode(u"3", u"3Lz+3T"));
    EXPECT_EQ(text(comp.elements[3]->code), u"3Lz+3T");
    EXPECT_TRUE(comp.setElementInfo(u"3", u"<<"));
    EXPECT_EQ(text(comp.elements[3]->info), u"<<");
    // The review value is a number and anything but zero switches the flag on, so "2" and "0x1"
    // count as set. Text that is no number switches it off, yet the call still returns true
    // because the element number was good. The rows alternate between on and off, so each has to
    // change the flag.
    struct Row {
        const char16_t* value;
        bool review;
    } rows[] = {{u"1", true}, {u"0", false}, {u"2", true}, {u"x", false}, {u"0x1", true}, {u"", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(row.value)));
        EXPECT_TRUE(comp.setElementReview(u"3", row.value));
        EXPECT_EQ(comp.elements[3]->review, row.review);
    }
}

// lastElement gives the highest number with a code and firstFreeElement the lowest without one, so
// gaps are allowed: with 3 and 7 filled the answers are 7 and 1. Both return 0 when there is no
// such element, which is clear because numbers start at 1.
TEST(ZAVCompetition, LastAndFirstFreeElement)
{
    ZAVCompetition comp;
    EXPECT_EQ(comp.lastElement(), 0);
    EXPECT_EQ(comp.firstFreeElement(), 1);
    comp.setElementCode(u"3", u"2A");
    comp.setElementCode(u"7", u"3T");
    EXPECT_EQ(comp.lastElement(), 7);
    EXPECT_EQ(comp.firstFreeElement(), 1);
    for (int n = 1; n <= 20; ++n)
        comp.setElementCode(str::toStr(n), u"1S");
    EXPECT_EQ(comp.lastElement(), 20);
    EXPECT_EQ(comp.firstFreeElement(), 0);
    // An empty code frees the slot again, although the elements after it are filled.
    comp.setElementCode(u"1", u"");
    EXPECT_EQ(comp.firstFreeElement(), 1);
}

// The code is cut at "+", each part is reduced by its level and V mark, and the result of the last
// part is looked up in the table. "W2+I" therefore gives the name for I, and "I+W2" the one for W.
// A reduced part without a row is stored as it is, so "PB3*" becomes "PB*". A closing "B" counts
// as a level too: "PB" is reduced to "P", while "PB2" loses only the 2 and finds "PB". A lone "4"
// is kept.
TEST(ZAVCompetition, ElementTypeNames)
{
    struct Row {
        const char16_t* code;
        const char16_t* name;
    } rows[] = {
        // Every row of the table (a base level "B" after a letter is a level, so "PB" and
        // "AB" need one of their own).
        {u"B", u"Block"},
        {u"BSS", u"Block Steps"},
        {u"C", u"Circle"},
        {u"Ch", u"Choreo Element"},
        {u"CSS", u"Circle Steps"},
        {u"Cr", u"Creative Element"},
        {u"GL", u"Group Lift"},
        {u"I", u"Intersection Element"},
        {u"L", u"Line"},
        {u"ME", u"Move Element"},
        {u"MF", u"Moves in field"},
        {u"MI", u"Moves in isolation"},
        {u"NHE", u"No Hold Element"},
        {u"NHSS", u"No Hold Steps"},
        {u"Mi", u"Mixed Element"},
        {u"Pa", u"Pair Element"},
        {u"SySp", u"Synchronized Spin"},
        {u"PA", u"Pair Element"},
        {u"SE", u"Spiral Element"},
        {u"SP", u"Spin"},
        {u"W", u"Wheel"},
        {u"Wh", u"Wheel"},
        {u"Co", u"Combined Element"},
        {u"PB2", u"Pivoting Block"},
        {u"PL", u"Pivoting Line"},
        {u"Sp", u"Synchronized Spin"},
        {u"TW", u"Traveling Wheel"},
        {u"TC", u"Traveling Circle"},
        {u"AB1", u"Artistic Block"},
        {u"AC", u"Artistic Circle"},
        {u"AL", u"Artistic Line"},
        {u"AW", u"Artistic Wheel"},
        {u"P", u"Pivoting Element"},
        {u"TE", u"Twizzle Element"},
        // Reductions.
        {u"CoSpV1", u"CoSp"},
        {u"B4", u"Block"},
        {u"BB", u"Block"},
        {u"PB", u"Pivoting Element"},
        {u"PB3*", u"PB*"},
        {u"PBB*", u"PB*"},
        {u"W2+I", u"Intersection Element"},
        {u"I+W2", u"Wheel"},
        {u"NHE3V2", u"No Hold Element"},
        {u"SySpV", u"Synchronized Spin"},
        {u"MEV", u"Move Element"},
        {u"BV", u"BV"},
        {u"SE3V", u"Spiral Element"},
        {u"dSp", u""},
        {u"pB", u""},
        {u"Bd", u"Bd"},
        {u"4", u"4"},
        {u"", u""},
        {u"b4", u"b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(row.code)));
        ZAVCompetition comp;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(comp.setElementTypeName(u"4", row.code));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(text(comp.elements[4]->code), row.name);
    }
}

// One line is printed for each part, in order and ending in CR LF. It shows the reduced part and
// not the table's name: "W", not "Wheel". The last part, "dSp", reduces to nothing, so its line is
// empty and the element ends up without a code.
TEST(ZAVCompetition, ElementTypeNamesPrintEveryReducedPart)
{
    ZAVCompetition comp;
    testing::internal::CaptureStdout();
    comp.setElementTypeName(u"1", u"W2+PB3*+dSp");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "element=W\r\nelement=PB*\r\nelement=\r\n");
    EXPECT_EQ(text(comp.elements[1]->code), u"");
}

// Deductions are kept by number, and setting a number again replaces its value in place: after 10,
// 25 and 10 there are two entries, still in the order 10, 25. The value is stored as text and read
// as a number only in deductionValue, which takes a comma as the decimal sign, so "-2,5" gives
// -2.5. A missing number and a text such as "falls" both count as 0.
TEST(ZAVCompetition, Deductions)
{
    ZAVCompetition comp;
    EXPECT_EQ(comp.deductionValue(10), 0.0);
    EXPECT_TRUE(comp.setDeduction(10, u"-1"));
    EXPECT_TRUE(comp.setDeduction(25, u"-2,5"));
    EXPECT_TRUE(comp.setDeduction(10, u"-3"));
    // Must stop the test when it fails, because the next lines index both entries.
    ASSERT_EQ(comp.deductions.count(), 2u);
    EXPECT_EQ(comp.deductions[0]->number, 10);
    EXPECT_EQ(text(comp.deductions[0]->value), u"-3");
    EXPECT_EQ(comp.deductions[1]->number, 25);
    EXPECT_EQ(comp.deductionValue(10), -3.0);
    EXPECT_EQ(comp.deductionValue(25), -2.5);
    EXPECT_EQ(comp.deductionValue(3), 0.0);
    comp.setDeduction(3, u"falls");
    EXPECT_EQ(comp.deductionValue(3), 0.0);
}

// Judges count from 1 to 13 and the flags from 0, so judge 5 and element 3 use
// judgeElementFlags[4][2]. A judge is complete when the flag is set for each element that has a
// code. With no codes at all that holds for any valid judge, while a judge number out of range is
// never complete.
TEST(ZAVCompetition, JudgeComplete)
{
    ZAVCompetition comp;
    EXPECT_TRUE(comp.judgeComplete(5));
    EXPECT_TRUE(comp.judgeComplete(1));
    EXPECT_TRUE(comp.judgeComplete(13));
    EXPECT_FALSE(comp.judgeComplete(14));
    EXPECT_FALSE(comp.judgeComplete(0));
    EXPECT_FALSE(comp.judgeComplete(-1));
    comp.setElementCode(u"1", u"2A");
    comp.setElementCode(u"3", u"3T");
    comp.judgeElementFlags[4][0] = true;
    // Elements 1 and 3 have codes, and judge 5 has done only element 1 so far.
    EXPECT_FALSE(comp.judgeComplete(5));
    comp.judgeElementFlags[4][2] = true;
    EXPECT_TRUE(comp.judgeComplete(5));
    // Flags of elements without a code do not matter.
    comp.judgeElementFlags[5][0] = true;
    comp.judgeElementFlags[5][2] = true;
    comp.judgeElementFlags[5][1] = false;
    EXPECT_TRUE(comp.judgeComplete(6));
    // Judge 7 has no flags set, so the codes of elements 1 and 3 are still open.
    EXPECT_FALSE(comp.judgeComplete(7));
}

// Fills both kinds of state first, then checks that the performance is gone while category,
// segment, dance, judges and participants remain. A new field of ZAVCompetition belongs to one of
// the two groups and needs its line here.
TEST(ZAVCompetition, ResetParticipantClearsOnlyThePerformance)
{
    ZAVCompetition comp;
    comp.setCategory('s', 'f', 's', u"Ladies");
    comp.setSegment('s', u"Short Program");
    comp.setDance('a');
    comp.setJudgeName(1, u"Judge");
    comp.setParticipant(1, u"Skater", u"AUT");
    comp.reviewMode = true;
    comp.currentElement = 7;
    comp.currentCode = u"3Lz+3T";
    comp.setElementCode(u"2", u"2A");
    comp.setElementInfo(u"2", u"<");
    comp.setElementReview(u"2", u"1");
    comp.setDeduction(10, u"-1");
    // Judge 13 and element 20 are the far corner of the table, so a reset that stops short leaves
    // this flag standing.
    comp.judgeElementFlags[12][19] = true;

    comp.resetParticipant();

    EXPECT_FALSE(comp.reviewMode);
    // After a reset the first element is current, not -1 as in a new competition, so element
    // commands work at once.
    EXPECT_EQ(comp.currentElement, 1);
    EXPECT_EQ(text(comp.currentCode), u"");
    EXPECT_EQ(comp.currentCode.parts().count(), 0u);
    // The element list keeps its 21 slots, because the setters index it by number.
    EXPECT_EQ(comp.elements.count(), 21u);
    EXPECT_EQ(text(comp.elements[2]->code), u"");
    EXPECT_EQ(text(comp.elements[2]->info), u"");
    EXPECT_FALSE(comp.elements[2]->review);
    // The deduction keeps its entry and number and loses only its value, so deductionValue would
    // read it as 0.
    ASSERT_EQ(comp.deductions.count(), 1u);
    EXPECT_EQ(comp.deductions[0]->number, 10);
    EXPECT_EQ(text(comp.deductions[0]->value), u"");
    EXPECT_FALSE(comp.judgeElementFlags[12][19]);
    EXPECT_EQ(text(comp.categoryName), u"Ladies");
    EXPECT_EQ(text(comp.segmentName), u"Short Program");
    EXPECT_EQ(text(comp.danceName), u"Austrian Waltz");
    EXPECT_EQ(texts(comp.judgeNames), std::vector<std::u16string>{u"Judge"});
    EXPECT_EQ(text(comp.participantName(1)), u"Skater");
    EXPECT_EQ(text(comp.participantNation(1)), u"AUT");
}

// A message is a letter, the element number in two digits and the content: "I05<<" is the info
// "<<" for element 5. Without an argument the content is empty, which clears the info. Command
// names are matched in any case.
TEST_F(ZAVCompetitionMessage, InfoAndReview)
{
    EXPECT_EQ(message(u"zav_element_info", u"<<"), u"I05<<");
    EXPECT_EQ(message(u"ZAV_Element_Info", nullptr), u"I05");
    // The request toggles, but the flag changes only when "R" comes back.
    EXPECT_EQ(message(u"zav_element_reviewrequest", nullptr), u"R051");
    EXPECT_EQ(message(u"zav_element_reviewrequest", nullptr), u"R051");
    comp.setElementReview(u"5", u"1");
    EXPECT_EQ(message(u"zav_element_reviewrequest", nullptr), u"R050");
    // The review flag is on at this point, yet the last digit is 2, so playing the video cannot be
    // taken for one of the review values 0 and 1.
    EXPECT_EQ(message(u"video_play_current", nullptr), u"R052");
}

// Here the command changes the current code itself and the message reports the result. Both marks
// are sent as "e": the code gets "!" for an unclear edge, but the message is still "I05e". Where
// the code has no edge jump nothing changes and `out` is left alone, though the command returns
// true. In "3Lz+2T" the Lutz lets the command through, and the mark goes on the last jump part,
// 2T.
TEST_F(ZAVCompetitionMessage, WrongEdgeOnlyOnEdgeJumps)
{
    struct Row {
        const char* name;
        const char16_t* command;
        const char16_t* code;
        const char16_t* message;
        const char16_t* after;
    } rows[] = {
        {"set", u"zav_element_wrong_edge", u"3Lz", u"I05e", u"3Lze"},
        {"cleared", u"zav_element_wrong_edge", u"3Lze", u"I05", u"3Lz"},
        {"no edge jump", u"zav_element_wrong_edge", u"2A", u"unchanged", u"2A"},
        {"acts on the last jump", u"zav_element_wrong_edge", u"3Lz+2T", u"I05e", u"3Lz+2Te"},
        {"unclear edge set", u"zav_element_wrong_edge2", u"3F", u"I05e", u"3F!"},
        {"unclear edge cleared", u"zav_element_wrong_edge2", u"3F!", u"I05", u"3F"},
        {"unclear edge, no edge jump", u"zav_element_wrong_edge2", u"3T", u"unchanged", u"3T"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        comp.currentCode = row.code;
        EXPECT_EQ(message(row.command, nullptr), row.message);
        EXPECT_EQ(text(comp.currentCode), row.after);
    }
}

// These commands look at the element's info, not at marks in the code. If the info already is the
// command's own mark, it is cleared whatever the code is. Setting it needs a pattern dance
// element, so "2A" with empty info gives no message. The other mark is replaced, not joined: "<<"
// on 2FS becomes "!".
TEST_F(ZAVCompetitionMessage, PatternDowngrades)
{
    struct Row {
        const char* name;
        const char16_t* command;
        const char16_t* code;
        const char16_t* info;
        const char16_t* message;
    } rows[] = {
        {"downgrade set", u"zav_element_pattern_downgrade", u"1RW4", u"", u"I05<<"},
        {"downgrade cleared", u"zav_element_pattern_downgrade", u"1RW4", u"<<", u"I05"},
        {"cleared on any code", u"zav_element_pattern_downgrade", u"2A", u"<<", u"I05"},
        {"not a pattern dance", u"zav_element_pattern_downgrade", u"2A", u"", u"unchanged"},
        {"other mark", u"zav_element_pattern_downgrade", u"2A", u"!", u"unchanged"},
        {"! set", u"zav_element_pattern_downgrade2", u"2FS", u"<<", u"I05!"},
        {"! cleared", u"zav_element_pattern_downgrade2", u"2A", u"!", u"I05"},
        {"! not a pattern dance", u"zav_element_pattern_downgrade2", u"2A", u"", u"unchanged"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        comp.currentCode = row.code;
        // The element number has to be the fixture's current element, since the command reads its
        // info from there.
        comp.setElementInfo(u"5", row.info);
        EXPECT_EQ(message(row.command, nullptr), row.message);
    }
}

// The message asks for one step below the present value, as "K", the number in two digits and the
// new value: -2 gives "K03-3", and a deduction not yet set starts from 0 and gives -1. The value
// is first cut to a whole number within the int range, then lowered: -1.5 becomes -1 and then -2,
// and 1e300 becomes 2147483647 and then 2147483646. At the lowest int it stays put instead of
// wrapping round to a positive number.
TEST_F(ZAVCompetitionMessage, DeductionAsksForTheNextStep)
{
    comp.setDeduction(3, u"-2");
    comp.setDeduction(4, u"-1.5");
    comp.setDeduction(5, u"-1e300");
    comp.setDeduction(6, u"1e300");
    comp.setDeduction(7, u"-1e999");
    comp.setDeduction(10, u"0");
    struct Row {
        const char16_t* arg;
        const char16_t* message;
    } rows[] = {
        {u"3", u"K03-3"},
        {u"8", u"K08-1"},
        {u"4", u"K04-2"},
        {u"5", u"K05-2147483648"},
        {u"6", u"K062147483646"},
        {u"7", u"K07-2147483648"},
        {u"0x0A", u"K10-1"},
        {nullptr, u"K00-1"},
    };
    for (const Row& row : rows) {
        // The argument may be null, which std::u16string cannot be built from, so the trace shows
        // a placeholder.
        SCOPED_TRACE(testing::PrintToString(std::u16string(row.arg ? row.arg : u"(none)")));
        EXPECT_EQ(message(u"ZAV_Deduction", row.arg), row.message);
    }
    // Without a current element the deduction still works and the element commands do not.
    comp.currentElement = -1;
    EXPECT_EQ(message(u"zav_deduction", u"3"), u"K03-3");
    EXPECT_EQ(message(u"zav_element_info", u"x", false), u"unchanged");
    // One past the last element. The range is checked at both ends before the element list is
    // indexed.
    comp.currentElement = 21;
    EXPECT_EQ(message(u"video_play_current", nullptr, false), u"unchanged");
}

// An unknown, empty or null name returns false and leaves `out` alone. False means that the
// command is not one of these, so a caller can tell it from a known command that had nothing to
// send.
TEST_F(ZAVCompetitionMessage, OtherCommandsAreNotElementMessages)
{
    EXPECT_EQ(message(u"zav_element_next", u"1", false), u"unchanged");
    EXPECT_EQ(message(u"", nullptr, false), u"unchanged");
    EXPECT_EQ(message(nullptr, nullptr, false), u"unchanged");
}

// This overload takes a parsed command line and must give the same messages as the one with name
// and argument. Only the first argument counts: "x y" sends "x". A line without one acts like a
// null argument, so "zav_deduction" ends up at number 0.
TEST_F(ZAVCompetitionMessage, CommandFormReadsNameAndFirstArgument)
{
    struct {
        const char16_t* line;
        bool result;
        const char16_t* message;
    } const rows[] = {
        {u"zav_element_info x y", true, u"I05x"},
        {u"ZAV_ELEMENT_INFO", true, u"I05"},
        {u"zav_deduction 0x0A", true, u"K10-1"},
        {u"zav_deduction", true, u"K00-1"},
        {u"zav_element_next 1", false, u"unchanged"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(row.line)));
        const uiCmd cmd{str(row.line)};
        str out(u"unchanged");
        EXPECT_EQ(comp.elementMessage(cmd, out), row.result);
        EXPECT_EQ(text(out), row.message);
    }
}
