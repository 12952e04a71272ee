/*
 * Drives an OxbelContent with the commands that reach it through its parent, and checks the path
 * it announces, whether it is open, the CSV file it leaves and which participant data survive. A
 * Recorder serves as the root: give() sends a command down through it, and announced() picks the
 * paths out of what it recorded. The usual order is names, then PC with the start number, XR to
 * open and XS to close. Paths are relative to the working directory, so cases that reuse a file
 * name must remove the earlier file first.
 */
#include "kelvo/replay/OxbelContent.h"

#include "framework/core/file.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/replay/tests/commandOf.h"
#include "kelvo/replay/tests/fakeReplayClock.h"
#include "kelvo/replay/tests/layoutReader.h"
#include "kelvo/scoring/tests/recorder.h"
#include "tests/support/fakeSystemClock.h"
#include "tests/support/tempDir.h"
#include "tests/support/timeZone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using vtest::FakeSystemClock;

namespace {

std::string narrow(const std::u16string& text)
{
    vcore::str s(text.c_str());
    return s.getStr();
}

// The root records what reaches it, among it the path the content announces.
class Content : public testing::Test {
protected:
    Content() { make(u""); }

    // Begins a case with a new root, whose record is empty, so announced() shows only paths from
    // this content. The attributes are read before any command is given.
    OxbelContent* make(const char16_t* attributes)
    {
        root = std::make_unique<vtest::Recorder>();
        content = vtest::readAttributes(new OxbelContent(root.get(), u""), attributes);
        return content;
    }

    void give(const std::vector<const char16_t*>& words)
    {
        uiCmd cmd = vtest::commandOf(words);
        root->command(&cmd);
    }

    // Sends the three names that become the folders of the path, in the order event, category,
    // segment. An empty name adds no folder level.
    void names(const char16_t* event, const char16_t* category, const char16_t* segment)
    {
        give({u"zav_message", u"N", event});
        give({u"zav_message", u"C", u"L", u"S", category});
        give({u"zav_message", u"TF", segment});
    }

    // The paths announced to the root so far.
    std::vector<std::string> announced() const
    {
        std::vector<std::string> out;
        // Recorded commands have their words joined by bars, so the closing bar ends the second
        // word and the rest is the path.
        const std::u16string key = u"info|zav_participant_path|";
        for (const std::u16string& c : root->commands)
            if (c.rfind(key, 0) == 0)
                out.push_back(narrow(c.substr(key.size())));
        return out;
    }

    // Declared before root, so it is destroyed after it, and the clock is still there while the
    // content goes.
    vtest::FakeReplayClock ticks;
    std::unique_ptr<vtest::Recorder> root;
    OxbelContent* content = nullptr;
};

} // namespace

TEST_F(Content, PathOfTheRecording)
{
    // Needed for the row with dir ".", whose announced path is absolute while the others stay
    // relative.
    const std::string here = narrow(std::u16string(vcore::file::currentDir().getWCStr()));
    struct Row {
        const char* name;
        const char16_t* attributes;
        const char16_t* event;
        const char16_t* category;
        const char16_t* segment;
        const char16_t* number;
        std::string path;
    } rows[] = {
        {"empty dir and names", u"dir=\"\"", u"", u"", u"", u"07", "Competitor07"},
        {"no dir", u"", u"", u"", u"", u"07", "Competitor07"},
        {"no start number", u"", u"", u"", u"", nullptr, "Competitor"},
        {"start number 0", u"", u"", u"", u"", u"00", "Competitor"},
        {"folders", u"dir=\"rec\"", u"Rink Cup", u"Ladies", u"Free", u"07", "rec/Rink Cup/Ladies/Free/Competitor07"},
        {"blanks around names", u"dir=\"rec\"", u"  Cup ", u"", u" Free", u"7", "rec/Cup/Free/Competitor07"},
        {"a station's dir", u"dir=\"rec\\day1\\\"", u"Cup", u"", u"", u"12", "rec/day1/Cup/Competitor12"},
        {"a parent reference", u"dir=\"rec\"", u"../x", u"", u"", u"07", "rec/.._x/Competitor07"},
        {"separators", u"dir=\"rec\"", u"a/b", u"c\\d", u"e:f", u"07", "rec/a_b/c_d/e_f/Competitor07"},
        {"dot names and the host link's separator", u"dir=\"rec\"", u"..", u".", u"x;1", u"07",
         "rec/_/_/x_1/Competitor07"},
        {"control characters", u"dir=\"rec\"", u"a\tb\x01", u"", u"", u"07", "rec/a_b_/Competitor07"},
        {"the working directory as a dot", u"dir=\".\"", u"Cup", u"", u"", u"07", here + "/Cup/Competitor07"},
    };
    // What the working directory holds: a name that left its folder would show here.
    const auto entries = [] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.insert(entry.path().filename().string());
        return names;
    };
    // Taken once, before a row has made a folder; each row is compared with this set plus its own
    // top folder.
    const std::set<std::string> before = entries();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row made, so the comparison of directory entries sees this
        // row's folders alone.
        std::filesystem::remove_all("rec");
        std::filesystem::remove_all("Cup");
        make(row.attributes);
        names(row.event, row.category, row.segment);
        // A null number sends no PC at all, unlike "00", which is sent; both must give a file name
        // without digits.
        if (row.number)
            give({u"zav_message", u"PC", row.number});
        give({u"zav_message", u"XR"});
        ASSERT_EQ(announced(), std::vector<std::string>{row.path});
        EXPECT_TRUE(content->isOpen());
        const std::filesystem::path folder = std::filesystem::path(row.path).parent_path();
        // A bare name such as "Competitor07" has no parent path, so there is no folder to look
        // for.
        if (!folder.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(folder));
        }
        give({u"zav_message", u"XS"});
        EXPECT_TRUE(std::filesystem::exists(row.path + ".csv"));
        // The file is removed before the entries are compared, since for a row without folders it
        // would itself be an extra entry.
        std::filesystem::remove(row.path + ".csv");
        std::set<std::string> expected = before;
        // Cuts the working directory and its slash from an absolute path: here +
        // "/Cup/Competitor07" becomes "Cup/Competitor07", whose first part "Cup" is the one new
        // entry expected. A path without a slash adds none.
        const std::string relative = row.path.rfind(here, 0) == 0 ? row.path.substr(here.size() + 1) : row.path;
        if (relative.find('/') != std::string::npos)
            expected.insert(relative.substr(0, relative.find('/')));
        EXPECT_EQ(entries(), expected) << "every folder lies inside the recordings' folder";
    }
}

TEST_F(Content, LaterNamesReplaceEarlierOnes)
{
    make(u"dir=\"rec\"");
    names(u"Long Winter Cup", u"Ladies", u"Free Skating");
    // The empty category must remove "Ladies" from the path, and the blank before "Free" must be
    // trimmed.
    names(u"Cup", u"", u" Free");
    give({u"zav_message", u"PC", u"07"});
    give({u"zav_message", u"XR"});
    EXPECT_EQ(announced(), std::vector<std::string>{"rec/Cup/Free/Competitor07"})
        << "a shorter or empty name leaves nothing of the one before";
}

TEST_F(Content, ParticipantFileByteForByte)
{
    // Fixes the zone at UTC, so the times in the file equal those set on the fake clock.
    vtest::TimeZone zone{"UTC0"};
    // The content is made at 08:00 and opened at 09:07:02; the Start line must show the second
    // time, that of XR.
    FakeSystemClock wall{FakeSystemClock::ticks(2024, 3, 5, 8, 0, 0)};
    make(u"dir=\"rec\"");
    names(u"Cup 1/2", u"Ladies", u"Free Skating");
    give({u"info", u"zav_participant", u" Zo\u00EB M\u00FCller ", u"GER"});
    // The path keeps the digits as sent, "07", while the file's Number line shows 7.
    give({u"zav_message", u"PC", u"07"});
    // This name arrives before XR and must not reach the file: Element01 is written with its
    // points but no name.
    give({u"zav_message", u"E", u"01", u"early name"});
    wall.setNow(FakeSystemClock::ticks(2024, 3, 5, 9, 7, 2));
    give({u"zav_message", u"XR"});
    // The points that follow come out divided by this 25: 50 and 100 are written as 2.0 and 4.0.
    give({u"zav_message", u"XN", u"25"});
    // An element is written only with an in point and a later out point, so 03, 05 and 21 are
    // missing from the file. Element 04 shows that an in point of 0 counts as set, 20 that a name
    // is not needed. Element 01 gets its points last yet is written first, as the lines follow the
    // element number.
    const std::vector<std::vector<const char16_t*>> elements = {
        {u"E", u"02", u"3Lz"},    {u"XI", u"02", u"50"},  {u"XO", u"02", u"100"},
        {u"E", u"03", u"2A"},     {u"XI", u"03", u"150"}, // only an in point
        {u"E", u"04", u"CCoSp4"}, {u"XI", u"04", u"0"},   {u"XO", u"04", u"25"},
        {u"E", u"05", u"late"},   {u"XI", u"05", u"300"}, {u"XO", u"05", u"200"}, // out before in
        {u"XI", u"20", u"1000"},  {u"XO", u"20", u"1100"}, {u"XI", u"21", u"5"},  {u"E", u"21", u"none"},
        {u"XI", u"01", u"5"},     {u"XO", u"01", u"10"},
    };
    for (const auto& e : elements) {
        std::vector<const char16_t*> words{u"zav_message"};
        words.insert(words.end(), e.begin(), e.end());
        give(words);
    }
    // The clock moves on before the second XR, so a restart would show as a Start of 09:12:30;
    // only the End line may carry that time.
    wall.setNow(FakeSystemClock::ticks(2024, 3, 5, 9, 12, 30));
    give({u"zav_message", u"XR"});
    give({u"zav_message", u"XS"});

    ASSERT_EQ(announced(), std::vector<std::string>{"rec/Cup 1_2/Ladies/Free Skating/Competitor07"})
        << "a second XR keeps the open content, its start and its points";
    EXPECT_EQ(vtest::readFile("rec/Cup 1_2/Ladies/Free Skating/Competitor07.csv"),
              "Event;Cup 1/2\r\n"
              "Category;Ladies\r\n"
              "Segment;Free Skating\r\n"
              "Participant;Zo\xEB M\xFCller\r\n"
              "NAT;GER\r\n"
              "Number;7\r\n"
              "Start;05.03.2024 09:07:02\r\n"
              "End;05.03.2024 09:12:30\r\n"
              "Element01; (0.2 - 0.4)\r\n"
              "Element02;3Lz (2.0 - 4.0)\r\n"
              "Element04;CCoSp4 (0.0 - 1.0)\r\n"
              "Element20; (40.0 - 44.0)\r\n");
    EXPECT_FALSE(std::filesystem::exists("rec/Cup 1_2/Ladies/Free Skating/Competitor07.csv.tmp"));
    EXPECT_EQ(content->startNumber(), -1) << "the participant's data go with the file";

    // The event, category and segment outlive the participant: the next path has the same folders
    // but no number.
    give({u"zav_message", u"XR"});
    EXPECT_EQ(announced().back(), "rec/Cup 1_2/Ladies/Free Skating/Competitor");
}

TEST_F(Content, ShortContentWritesNothingAndKeepsTheParticipant)
{
    make(u"mintime=\"10\"");
    give({u"zav_message", u"PC", u"07"});
    give({u"zav_message", u"XR"});
    // 5000 ms is short of the ten seconds asked for by mintime, so XS closes without a file. The
    // later 10000 ms is enough.
    ticks.advance(5000);
    give({u"zav_message", u"XS"});
    EXPECT_FALSE(std::filesystem::exists("Competitor07.csv"));
    EXPECT_EQ(content->startNumber(), 7);

    // No PC is sent again: the second path must come from the number kept after the short content.
    give({u"zav_message", u"XR"});
    ticks.advance(10000);
    give({u"zav_message", u"XS"});
    EXPECT_EQ(announced(), (std::vector<std::string>{"Competitor07", "Competitor07"}));
    EXPECT_TRUE(std::filesystem::exists("Competitor07.csv"));
    EXPECT_EQ(content->startNumber(), -1);
}

TEST_F(Content, EveryEndOfTheParticipantClosesTheContent)
{
    struct Row {
        const char* name;
        std::vector<const char16_t*> end;
    } rows[] = {
        {"XS", {u"zav_message", u"XS"}},
        {"participant change", {u"zav_message", u"PC", u"08"}},
        {"new participant", {u"info", u"zav_participant", u"Next", u"FRA"}},
        {"the client's close", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A file left by the previous row would satisfy the existence check below without this row
        // writing anything.
        std::filesystem::remove("Competitor07.csv");
        make(u"");
        give({u"zav_message", u"PC", u"07"});
        give({u"zav_message", u"XR"});
        ASSERT_TRUE(content->isOpen());
        // An empty command stands for closing the root itself, the one end that does not arrive as
        // a command.
        if (row.end.empty()) {
            root->close();
        } else {
            give(row.end);
        }
        EXPECT_FALSE(content->isOpen());
        EXPECT_TRUE(std::filesystem::exists("Competitor07.csv"));
    }
}

TEST_F(Content, AFolderThatCannotBeMadeLeavesTheContentClosed)
{
    // A plain file takes the name of the recordings' folder, so the folder cannot be created and
    // XR must neither open nor announce.
    ASSERT_TRUE(vtest::writeFile("blocked", "a file where the folder should be"));
    make(u"dir=\"blocked\"");
    give({u"zav_message", u"PC", u"07"});
    give({u"zav_message", u"XR"});
    EXPECT_FALSE(content->isOpen());
    EXPECT_TRUE(announced().empty());
    give({u"zav_message", u"XS"});
    EXPECT_EQ(content->startNumber(), 7) << "nothing was open, so nothing was cleared";
}

TEST_F(Content, NeverConsumesACommand)
{
    // Placed under the content, so it records what the content passes on to its children.
    auto* after = new vtest::Recorder(content);
    for (const char16_t* name : {u"zav_message", u"info", u"video_play", u"video_stop"}) {
        // The commands go straight to the content, not through the root. The first is a real XR,
        // which opens it and causes the one extra announcement counted below.
        uiCmd cmd(name, u"XR", u"1", nullptr, nullptr);
        EXPECT_FALSE(content->command(&cmd));
    }
    EXPECT_EQ(after->commands.size(), 4u + 1u) << "the four, and the path announced through the root";
}
