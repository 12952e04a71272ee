/*
 * Checks that a competition survives being saved to Kelvo_Backup.ini in the current directory and
 * loaded back, and fixes the format of that file. The helpers turn a competition's lists and the
 * raw bytes of the file into plain vectors, so that one comparison covers order, gaps and content
 * together. The tests then save and read the bytes, save and load into a fresh competition, or
 * write a file by hand and load it. A Recorder takes the controller's part and collects the info
 * commands a load sends. The tests share one file name, and some need it to be absent at the
 * start.
 */
#include "kelvo/scoring/ZAVCompetition.h"

#include "kelvo/scoring/tests/recorder.h"
#include "kelvo/scoring/tests/text.h"
#include "tests/support/standardError.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

using vcore::str;
using vtest::Recorder;
using vtest::text;
using vtest::texts;

namespace {

std::vector<std::pair<int, std::u16string>> deductions(const ZAVCompetition& comp)
{
    // The pairs keep the order of the list, so a comparison also fails when two deductions have
    // changed places.
    std::vector<std::pair<int, std::u16string>> out;
    for (uint32_t i = 0; i < comp.deductions.count(); ++i)
        out.emplace_back(comp.deductions[i]->number, text(comp.deductions[i]->value));
    return out;
}

// "n:code:info" for every element entry that has a code or an info, entry 0 included.
std::vector<std::u16string> elements(const ZAVCompetition& comp)
{
    std::vector<std::u16string> out;
    for (uint32_t n = 0; n < comp.elements.count(); ++n) {
        const ZAVElementEntry* e = comp.elements[n];
        // An entry with an info but no code counts too. The two digits are tens and units, so
        // entry 20 gives "20:ChSq1:"; this form holds up to entry 99.
        if (e->code.len() || e->info.len())
            out.push_back(std::u16string(1, static_cast<char16_t>(u'0' + n / 10)) +
                          static_cast<char16_t>(u'0' + n % 10) + u":" + text(e->code) + u":" + text(e->info));
    }
    return out;
}

// A settings file as the scoring client writes it: UTF-16, little-endian, behind FF FE.
std::string utf16File(const std::u16string& content)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t c : content) {
        // The low byte goes first: U+0141 becomes 41 01. Characters are taken as 16-bit units,
        // with no conversion of their values.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The backup file's lines as (key, value as written), from its UTF-16 bytes.
std::vector<std::pair<std::u16string, std::u16string>> savedLines()
{
    const std::string bytes = vtest::readFile("Kelvo_Backup.ini");
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "saved as UTF-16 with the byte-order mark";
    std::u16string content;
    // Each byte passes through unsigned char first: where char is signed, 0xE9 would otherwise
    // widen to a negative number and set the high byte as well.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        content += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8);
    std::vector<std::pair<std::u16string, std::u16string>> lines;
    size_t start = 0;
    for (size_t end; (end = content.find(u"\r\n", start)) != std::u16string::npos; start = end + 2) {
        const std::u16string line = content.substr(start, end - start);
        // Only the first " = " separates, so a value may contain the same three characters.
        const size_t eq = line.find(u" = ");
        EXPECT_NE(eq, std::u16string::npos) << "no section, every line a key";
        // EXPECT_NE records a failure but does not stop, so the line must be skipped before eq is
        // used as a position.
        if (eq == std::u16string::npos)
            continue;
        // Blanks in front of the key are dropped, so the comparison of keys does not depend on
        // indentation. The bound k < eq ends the loop even if the key is nothing but blanks.
        size_t k = 0;
        while (k < eq && line[k] == u' ')
            ++k;
        lines.emplace_back(line.substr(k, eq - k), line.substr(eq + 3));
    }
    // After the last CR LF, start stands just behind it. Any text left over means a final line
    // without its line end.
    EXPECT_EQ(start, content.size()) << "every line ends in CR LF";
    return lines;
}

std::vector<std::string> directoryEntries()
{
    std::vector<std::string> names;
    // readdir gives no fixed order, so the result suits a comparison with a single expected name.
    // If the directory cannot be opened the list is empty, which fails such a comparison.
    if (DIR* dir = ::opendir(".")) {
        while (const dirent* e = ::readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

std::u16string numbered(const char16_t* prefix, int n)
{
    // Pads to two digits: "J" and 1 give "J01", "NAT" and 12 give "NAT12".
    str k;
    k.sprintf(u"%s%02d", prefix, n);
    return text(k);
}

} // namespace

// Compares the whole sequence of keys, so that a key added, dropped or moved shows up, then looks
// at the values whose form is not obvious.
TEST(ZAVCompetitionBackup, SaveWritesEveryKeyInOrderInTheFileNumbering)
{
    ZAVCompetition comp;
    for (int n = 1; n <= 3; ++n)
        comp.setJudgeName(n, u"Judge");
    for (int n = 1; n <= 12; ++n)
        comp.setParticipant(n, u"Skater", u"AUT");
    comp.currentParticipant = 7;
    comp.setElementCode(u"1", u"3Lz+3T");
    comp.setElementCode(u"2", u"2A");
    // 25 is set before 10 on purpose: the keys below must follow the order of entry, not the size
    // of the numbers.
    comp.setDeduction(25, u"-1");
    comp.setDeduction(10, u"-2");
    ASSERT_TRUE(comp.saveBackup());

    std::vector<std::u16string> expectedKeys = {
        u"type", u"referee", u"exam", u"index", u"charge", u"code", u"competition", u"category",
        u"segment", u"segmentName", u"dance", u"danceElem", u"danceDef"};
    for (int n = 1; n <= 3; ++n)
        expectedKeys.push_back(numbered(u"J", n));
    for (int n = 1; n <= 12; ++n)
        expectedKeys.push_back(numbered(u"P", n));
    for (int n = 1; n <= 12; ++n)
        expectedKeys.push_back(numbered(u"NAT", n));
    // All the K keys come before the Ki keys; a deduction's value and its number are not written
    // side by side.
    expectedKeys.push_back(u"PC");
    for (const char16_t* k : {u"K01", u"K02", u"Ki01", u"Ki02"})
        expectedKeys.push_back(k);
    // The file counts from 1 but the entries from 0, so key n holds entry n - 1: E01 is entry 0
    // and E21 is element 20. All 21 keys are expected, though only two elements are set.
    for (int n = 1; n <= 21; ++n)
        expectedKeys.push_back(numbered(u"E", n));
    for (int n = 1; n <= 21; ++n)
        expectedKeys.push_back(numbered(u"I", n));

    const auto lines = savedLines();
    std::vector<std::u16string> keys;
    for (const auto& line : lines)
        keys.push_back(line.first);
    EXPECT_EQ(keys, expectedKeys);

    // The marker for a missing key differs from an empty string, so the check on E01 proves that
    // the key is there with an empty value.
    auto valueOf = [&](const std::u16string& k) {
        for (const auto& line : lines)
            if (line.first == k)
                return line.second;
        return std::u16string(u"<missing>");
    };
    EXPECT_EQ(valueOf(u"PC"), u"7");
    EXPECT_EQ(valueOf(u"E01"), u"") << "the empty entry 0";
    EXPECT_EQ(valueOf(u"E02"), u"3Lz+3T") << "element 1";
    EXPECT_EQ(valueOf(u"E03"), u"2A") << "element 2";
    EXPECT_EQ(valueOf(u"K01"), u"-1") << "numbered by position in the list";
    EXPECT_EQ(valueOf(u"Ki01"), u"25");
    EXPECT_EQ(valueOf(u"Ki02"), u"10");
    EXPECT_EQ(valueOf(u"referee"), u"0");
    // Two blanks would be trimmed away on reading: they are written in quotes.
    EXPECT_EQ(valueOf(u"code"), u"\"  \"");

    ZAVCompetition back;
    // The codes start as letters, so the blanks expected after loading can only have come from the
    // file.
    back.disciplineCode = 'x';
    back.segmentCode = 'y';
    Recorder controller;
    ASSERT_TRUE(back.loadBackup(controller, true));
    EXPECT_EQ(back.disciplineCode, ' ');
    EXPECT_EQ(back.segmentCode, ' ');
}

TEST(ZAVCompetitionBackup, RoundTripRestoresTheCompetition)
{
    // The values are chosen to be hard to carry through a text file: a negative index, blanks at
    // both ends, quotes inside a name, a leading tab, letters outside ASCII and gaps in the
    // numbered lists.
    ZAVCompetition comp;
    comp.stationType = u"Judge";
    comp.isReferee = true;
    comp.isExam = true;
    comp.judgeIndex = -2;
    comp.charge = u" judge 7 ";
    comp.setCategory('s', 'f', 'p', u"Senior Pairs");
    comp.setSegment('f', u"Pairs Free Skating");
    comp.setDance('u');
    comp.setJudgeName(1, u"\"Quoted\" Name");
    comp.setJudgeName(3, u"\u0141ukasz Nowak");
    comp.setParticipant(2, u"Zo\u00eb \u00c5lund", u"SWE");
    comp.setParticipant(3, u"\tTabbed", u"");
    comp.currentParticipant = 7;
    comp.setDeduction(25, u"-1");
    comp.setDeduction(10, u"-2");
    // The value "00" shows that a deduction is kept as text; a detour through a number would turn
    // it into "0".
    comp.setDeduction(3, u"00");
    comp.setElementCode(u"1", u"3Lz+3T");
    comp.setElementCode(u"2", u"CoSp4");
    comp.setElementInfo(u"2", u"<<");
    // Element 20 belongs to the last key, E21, so this covers the upper end of the shifted
    // numbering.
    comp.setElementCode(u"20", u"ChSq1");
    ASSERT_TRUE(comp.saveBackup());
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"Kelvo_Backup.ini"})
        << "no temporary file is left behind";

    ZAVCompetition back;
    Recorder controller;
    ASSERT_TRUE(back.loadBackup(controller, true));
    EXPECT_EQ(text(back.stationType), u"Judge");
    EXPECT_TRUE(back.isReferee);
    EXPECT_TRUE(back.isExam);
    EXPECT_EQ(back.judgeIndex, -2);
    EXPECT_EQ(text(back.charge), u" judge 7 ");
    EXPECT_EQ(back.disciplineCode, 'p');
    EXPECT_EQ(back.segmentCode, 'f');
    EXPECT_EQ(text(back.categoryName), u"Senior Pairs");
    EXPECT_EQ(text(back.disciplineName), u"Pairs");
    EXPECT_EQ(text(back.segmentTypeName), u"Free program/Dance");
    EXPECT_EQ(text(back.segmentName), u"Pairs Free Skating");
    EXPECT_EQ(text(back.danceName), u"Argentine Tango");
    EXPECT_EQ(text(back.danceCode), u"AT");
    EXPECT_EQ(text(back.danceDefinition), u"2,2");
    // Comparing whole lists also checks the gaps: judge 2 was never named, yet judge 3 must not
    // move up.
    EXPECT_EQ(texts(back.judgeNames), texts(comp.judgeNames));
    EXPECT_EQ(texts(back.participantNames), texts(comp.participantNames));
    EXPECT_EQ(texts(back.participantNations), texts(comp.participantNations));
    EXPECT_EQ(deductions(back), deductions(comp));
    EXPECT_EQ(elements(back), elements(comp));
    // Repeats the comparison against literal text, since two competitions that had both lost an
    // element would still equal each other.
    EXPECT_EQ(elements(back), (std::vector<std::u16string>{u"01:3Lz+3T:", u"02:CoSp4:<<", u"20:ChSq1:"}));
    // The saved competition stood at participant 7, and that number is in the file, but a load
    // leaves it out.
    EXPECT_EQ(back.currentParticipant, 0) << "the next \"PC\" tells it";
}

TEST(ZAVCompetitionBackup, SaveReplacesTheWholeFile)
{
    ZAVCompetition comp;
    for (int n = 1; n <= 5; ++n)
        comp.setJudgeName(n, u"Judge");
    comp.setDeduction(10, u"-1");
    ASSERT_TRUE(comp.saveBackup());

    // This competition has not loaded the file, so it knows nothing of the five judges. A save
    // that merged its keys into the old file would leave J02 to J05 and the deduction behind.
    ZAVCompetition fewer;
    fewer.setJudgeName(1, u"Only");
    ASSERT_TRUE(fewer.saveBackup());

    ZAVCompetition back;
    Recorder controller;
    ASSERT_TRUE(back.loadBackup(controller, true));
    EXPECT_EQ(texts(back.judgeNames), std::vector<std::u16string>{u"Only"});
    EXPECT_EQ(back.deductions.count(), 0u);
}

TEST(ZAVCompetitionBackup, FailedSaveAnswersFalseAndLeavesNoTrace)
{
    // A directory in the file's place cannot be replaced by a file.
    ASSERT_EQ(::mkdir("Kelvo_Backup.ini", 0700), 0);
    ZAVCompetition comp;
    comp.setJudgeName(1, u"Judge");
    EXPECT_FALSE(comp.saveBackup());
    // After the failed save the directory must still be there and must be the sole entry; a
    // temporary file left over would show as a second name.
    struct stat st {};
    ASSERT_EQ(::stat("Kelvo_Backup.ini", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(directoryEntries(), std::vector<std::string>{"Kelvo_Backup.ini"});
}

// A file written by hand in the file's numbering: element 1 under E02 and I02, the keys numbered
// 01 holding entry 0, which is never read, and E22 beyond the last element.
TEST(ZAVCompetitionBackup, HandWrittenFileLoadsPartlyOrFully)
{
    // J02, P02 to P04, E03 and I04 are left out to see how gaps are filled, and danceElem and
    // danceDef to see that a load does without them.
    const std::u16string content =
        u"type = Judge\r\n"
        u"referee = 1\r\n"
        u"exam = 0\r\n"
        u"index = 3\r\n"
        u"charge = judge3\r\n"
        u"code = ps\r\n"
        u"competition = Senior Pairs\r\n"
        u"category = Pairs\r\n"
        u"segment = Short program\r\n"
        u"segmentName = Pairs Short Program\r\n"
        u"dance = \r\n"
        u"J01 = Anna \u0141ukasiewicz\r\n"
        u"J03 = \"  Carl \"\r\n"
        u"P01 = Zo\u00eb \u00c5lund\r\n"
        u"NAT01 = SWE\r\n"
        u"P05 = Nobody\r\n"
        u"PC = 7\r\n"
        u"K01 = -2\r\n"
        u"Ki01 = 10\r\n"
        u"K02 = -1\r\n"
        u"Ki02 = 25\r\n"
        u"K03 = -1\r\n"
        u"E01 = 1A\r\n"
        u"I01 = e\r\n"
        u"E02 = 3Lz+3T\r\n"
        u"I02 = <\r\n"
        u"E04 = 2A\r\n"
        u"E22 = 4T\r\n";
    // Sent for both kinds of load. The category command takes the "category" value first and the
    // "competition" value second, the reverse of their order in the file.
    const std::vector<std::u16string> infos = {
        u"info|zav_category|Pairs|Senior Pairs|",
        u"info|zav_segment|Pairs Short Program||",
        u"info|zav_dance|||",
    };
    struct Row {
        const char* name;
        bool full;
        std::vector<std::pair<int, std::u16string>> deductions;
        std::vector<std::u16string> elements;
        std::vector<std::u16string> moreInfos;
    };
    // A partial load restores the names and settings but neither deductions nor elements, and
    // tells nothing about them. A full load tells the deductions first, then each element with its
    // info right after its code; element 3 has no info, so no elementinfo command follows.
    const Row rows[] = {
        {"partial", false, {}, {}, {}},
        {"full",
         true,
         {{10, u"-2"}, {25, u"-1"}, {0, u"-1"}},
         {u"01:3Lz+3T:<", u"03:2A:"},
         {u"info|zav_deduction|10|-2|", u"info|zav_deduction|25|-1|",
          u"info|zav_deduction||-1|" /* no Ki03: number 0 */, u"info|zav_element|1|3Lz+3T|",
          u"info|zav_elementinfo|1|<|", u"info|zav_element|3|2A|"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(vtest::writeFile("Kelvo_Backup.ini", utf16File(content)));
        ZAVCompetition comp;
        // Set beforehand so that the empty "dance" line has something to overwrite. If an empty
        // value were treated as a missing key, "Tango" would remain.
        comp.danceName = u"Tango";
        Recorder controller;
        ASSERT_TRUE(comp.loadBackup(controller, row.full));
        EXPECT_EQ(text(comp.stationType), u"Judge");
        EXPECT_TRUE(comp.isReferee);
        EXPECT_FALSE(comp.isExam);
        EXPECT_EQ(comp.judgeIndex, 3);
        EXPECT_EQ(text(comp.charge), u"judge3");
        EXPECT_EQ(comp.disciplineCode, 'p');
        EXPECT_EQ(comp.segmentCode, 's');
        EXPECT_EQ(text(comp.danceName), u"") << "an empty value is still a value";
        EXPECT_EQ(texts(comp.judgeNames),
                  (std::vector<std::u16string>{u"Anna \u0141ukasiewicz", u"", u"  Carl "}));
        // The highest number decides the length: P05 gives five entries, with empty ones for 2 to
        // 4. The nations are filled to the same length.
        EXPECT_EQ(texts(comp.participantNames),
                  (std::vector<std::u16string>{u"Zo\u00eb \u00c5lund", u"", u"", u"", u"Nobody"}));
        EXPECT_EQ(texts(comp.participantNations), (std::vector<std::u16string>{u"SWE", u"", u"", u"", u""}))
            << "P05 without NAT05 has no nation";
        EXPECT_EQ(comp.currentParticipant, 0) << "PC is not read";
        EXPECT_EQ(deductions(comp), row.deductions);
        EXPECT_EQ(elements(comp), row.elements);
        std::vector<std::u16string> expected = infos;
        expected.insert(expected.end(), row.moreInfos.begin(), row.moreInfos.end());
        EXPECT_EQ(controller.commands, expected);
    }
}

TEST(ZAVCompetitionBackup, MissingKeysKeepTheirValuesButTheFlagsClear)
{
    // An 8-bit file with nothing but the station type.
    ASSERT_TRUE(vtest::writeFile("Kelvo_Backup.ini", "type = Expert\r\n"));
    ZAVCompetition comp;
    // Everything set from here on has no key in the file. After the load the two flags are false,
    // while the other values stand as they were.
    comp.isReferee = true;
    comp.isExam = true;
    comp.judgeIndex = 4;
    comp.charge = u"judge4";
    comp.disciplineCode = 's';
    comp.setJudgeName(2, u"Kept");
    comp.setElementCode(u"1", u"2A");
    comp.setDeduction(10, u"-1");
    Recorder controller;
    ASSERT_TRUE(comp.loadBackup(controller, true));
    EXPECT_EQ(text(comp.stationType), u"Expert");
    EXPECT_FALSE(comp.isReferee);
    EXPECT_FALSE(comp.isExam);
    EXPECT_EQ(comp.judgeIndex, 4);
    EXPECT_EQ(text(comp.charge), u"judge4");
    EXPECT_EQ(comp.disciplineCode, 's');
    EXPECT_EQ(texts(comp.judgeNames), (std::vector<std::u16string>{u"", u"Kept"}));
    // A full load without E or K keys keeps the elements and deductions already present, and the
    // command count below shows that these are not told to the controller again.
    EXPECT_EQ(elements(comp), std::vector<std::u16string>{u"01:2A:"});
    EXPECT_EQ(deductions(comp), (std::vector<std::pair<int, std::u16string>>{{10, u"-1"}}));
    EXPECT_EQ(controller.commands.size(), 3u) << "category, segment and dance are always told";
}

TEST(ZAVCompetitionBackup, MissingFileChangesNothing)
{
    ZAVCompetition comp;
    comp.isReferee = true;
    comp.stationType = u"Judge";
    Recorder controller;
    // Unlike a file that lacks the flag's key, a file that does not exist leaves isReferee set,
    // and no command is sent.
    EXPECT_FALSE(comp.loadBackup(controller, true));
    EXPECT_TRUE(comp.isReferee);
    EXPECT_EQ(text(comp.stationType), u"Judge");
    EXPECT_TRUE(controller.commands.empty());
}

// A backup file beyond the bounds of a settings file (a damaged disk, a file that is no backup) is
// named once, restores nothing, and is kept as it is: the saves that follow leave it alone.
TEST(ZAVCompetitionBackup, AFileBeyondItsBoundsIsNamedOnceAndNeitherReadNorReplaced)
{
    // The second line has 6 + 4100 = 4106 characters, over the limit of 4096. A valid line stands
    // in front of it, so a load that applied lines before finding the fault would change the
    // station type.
    std::u16string longLine = u"type = Judge\r\nP01 = " + std::u16string(4100, u'x') + u"\r\n";
    std::u16string manyLines;
    // Counting from 0 to 4096 inclusive gives 4097 lines, one more than allowed. At 14 characters
    // each they take about 115 KB, so the size limit is not what stops this file.
    for (int n = 0; n <= 4096; ++n)
        manyLines += u"type = Judge\r\n";
    // The first row has 600 * 1024 blanks at two bytes each, about 1.2 million bytes against a
    // limit of 1048576. Its last line is too long as well, yet the message names the size.
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } rows[] = {
        {"larger", utf16File(u"type = Judge\r\n" + std::u16string(600 * 1024, u' ')), "is larger than 1048576 bytes"},
        {"a longer line", utf16File(longLine), "has a line longer than 4096 characters"},
        {"more lines", utf16File(manyLines), "has more than 4096 lines"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(vtest::writeFile("Kelvo_Backup.ini", row.bytes));
        ZAVCompetition comp;
        comp.stationType = u"Referee";
        comp.currentParticipant = 7;
        Recorder controller;
        vtest::StandardError captured;
        EXPECT_FALSE(comp.loadBackup(controller, true));
        EXPECT_EQ(text(comp.stationType), u"Referee");
        EXPECT_TRUE(controller.commands.empty());
        // The same object that failed to load now refuses to save, and the bytes on disk must stay
        // identical.
        EXPECT_FALSE(comp.saveBackup());
        EXPECT_EQ(vtest::readFile("Kelvo_Backup.ini"), row.bytes);
        // Read after both the load and the save, so the exact match also proves that the save adds
        // no second message.
        EXPECT_EQ(captured.text(), std::string("\"Kelvo_Backup.ini\" is not read: it ") + row.why + "\n");
    }
}

TEST(ZAVCompetitionBackup, NumbersAreHeldInTheIntegerRange)
{
    // inf - inf is not a number.
    const std::u16string huge = u"1" + std::u16string(400, u'0');
    // 1 followed by 400 zeros is past the largest double, about 1.8e308, so each side of the
    // subtraction becomes infinite.
    const std::u16string notANumber = huge + u"-" + huge;
    struct Row {
        const char* name;
        std::u16string value;
        int32_t expected;
    } const rows[] = {
        {"decimal", u"12", 12},
        {"negative", u"-3", -3},
        {"hexadecimal", u"0x10", 16},
        {"expression", u"2*3", 6},
        {"above the range", u"99999999999", INT_MAX},
        {"below the range", u"-99999999999", INT_MIN},
        {"infinite", huge, INT_MAX},
        {"not a number", notANumber, 0},
        {"words", u"judge", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One value feeds three readers: the index, the referee flag and the deduction number. All
        // must agree on how text becomes an integer.
        const std::u16string content =
            u"index = " + row.value + u"\r\nreferee = " + row.value + u"\r\nK01 = -1\r\nKi01 = " + row.value + u"\r\n";
        ASSERT_TRUE(vtest::writeFile("Kelvo_Backup.ini", utf16File(content)));
        ZAVCompetition comp;
        Recorder controller;
        ASSERT_TRUE(comp.loadBackup(controller, true));
        EXPECT_EQ(comp.judgeIndex, row.expected);
        // Any number but zero sets the flag, negative ones included: -3 gives true, while "judge"
        // and the value that is not a number give false.
        EXPECT_EQ(comp.isReferee, row.expected != 0);
        // ASSERT rather than EXPECT, because the next line reads entry 0 and must not run on an
        // empty list.
        ASSERT_EQ(comp.deductions.count(), 1u);
        EXPECT_EQ(comp.deductions[0]->number, row.expected);
    }
}

TEST(ZAVCompetitionBackup, CodeLettersAreEightBitCharacters)
{
    // The first character is the discipline and the second the segment. A missing second one gives
    // '\0', as with "t", and a third is ignored, as with "sfx".
    struct Row {
        const char* name;
        std::u16string code;
        char discipline;
        char segment;
    } const rows[] = {
        {"two letters", u"dc", 'd', 'c'},
        {"one letter", u"t", 't', '\0'},
        {"longer", u"sfx", 's', 'f'},
        {"Latin-1", u"\u00e9s", static_cast<char>(0xE9), 's'},
        {"beyond 8 bits, as the framework's 8-bit form gives it", u"\u0141s", '?', 's'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(vtest::writeFile("Kelvo_Backup.ini", utf16File(u"code = " + row.code + u"\r\n")));
        ZAVCompetition comp;
        Recorder controller;
        // The codes belong to the partial load, so false is enough here.
        ASSERT_TRUE(comp.loadBackup(controller, false));
        EXPECT_EQ(comp.disciplineCode, row.discipline);
        EXPECT_EQ(comp.segmentCode, row.segment);
    }
    // Goes the other way as well: the byte 0xE9 has to leave through a save and come back as the
    // same byte.
    ZAVCompetition latin;
    latin.disciplineCode = static_cast<char>(0xE9);
    latin.segmentCode = 's';
    ASSERT_TRUE(latin.saveBackup());
    ZAVCompetition back;
    Recorder controller;
    ASSERT_TRUE(back.loadBackup(controller, false));
    // The cast is needed on the expected side too: where char is signed the member holds a
    // negative value, which would not equal the plain int 0xE9.
    EXPECT_EQ(back.disciplineCode, static_cast<char>(0xE9)) << "saved as the character of its byte";
}
