/*
 * Drives a status display through commands and mouse clicks and checks its tiles, its pixels and
 * the commands it sends back. The fixture puts the display under a recording root: offer() sends a
 * command text down through the root, click() does the same with a press and a release, and
 * whatever the display issues ends up in `sent`. Since offered commands pass the root as well,
 * `sent` has to be cleared between setting up and checking. Judges are numbered from 1 but tiles
 * are indexed from 0, so judge 2 is tile(1) throughout.
 */
#include "kelvo/app/uiCommInfo.h"

#include "framework/win/vPixmap.h"
#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/tests/pixels.h"
#include "kelvo/app/tests/probe.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/app/uiUpdate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vtest::Probe;
using vwin::vPixmap;
using vwin::vRect;

namespace {

// Joins name and arguments with bars, so empty arguments stay visible: a command with four
// arguments of which only the first is filled reads "zav_expert_comm|backup|||".
std::u16string joined(const uiCmd& cmd)
{
    std::u16string out(cmd.getWCStr(), cmd.len());
    for (uint32_t i = 0; i < cmd.argCount(); ++i)
        out += u"|" + std::u16string(cmd.arg(i).getWCStr(), cmd.arg(i).len());
    return out;
}

std::string narrow(const std::u16string& s)
{
    // Cuts each UTF-16 unit down to one char, which is right only for ASCII text such as the names
    // used here.
    return std::string(s.begin(), s.end());
}

// A root of 260 x 40 pixels (its rectangle 261 x 41) filled by one status display; the root
// records every command that reaches it, the display's clicks among them.
class CommInfo : public testing::Test {
protected:
    void SetUp() override
    {
        // The static initializer registers the classes once per process, although SetUp() runs for
        // each test. uiCreateObject() finds the display by its class name, so this must come
        // before make().
        static const bool registered = (kelvoUseClassTable(), uiRegisterClasses(), true);
        (void)registered;
        uiInitFonts(u"Arial", 80, 75, 100);
    }
    void TearDown() override
    {
        // The objects go before the fonts, the reverse of the order in which they were set up.
        root.reset();
        uiDoneFonts();
    }

    uiCommInfo& make(const char16_t* type)
    {
        // A further call replaces the root and the display with it, so a reference returned by an
        // earlier make() must not be used afterwards.
        root = std::make_unique<Probe>(nullptr, u"x=\"0\" y=\"0\" width=\"260\" height=\"40\"");
        root->answersMouse = false;
        root->onCommand = [this](uiCmd& c) { sent.push_back(joined(c)); };
        std::u16string attributes =
            u"x=\"0\" y=\"0\" width=\"1\" height=\"1\" color=\"0x0000FF\" textcolor=\"0xFFFFFF\" type=\"";
        attributes += type;
        attributes += u"\"";
        display = dynamic_cast<uiCommInfo*>(uiCreateObject(u"uiCommInfo", root.get(), attributes.c_str()));
        EXPECT_NE(display, nullptr);
        // The display gets its "builded" update before the root gets "completed". Commands
        // recorded during this start are dropped, so a test begins with an empty list.
        display->update(uiUpdate(u"builded"));
        root->update(uiUpdate(u"completed"));
        sent.clear();
        return *display;
    }

    void offer(const char16_t* text)
    {
        // The text splits at blanks: "info zav_help 1 2" becomes the command "info" with the
        // arguments "zav_help", "1" and "2".
        uiCmd cmd{vcore::str(text)};
        root->command(&cmd);
    }

    // A judges display with judges 1 to `n`.
    uiCommInfo& judges(int n)
    {
        make(u"judges");
        // Announced in rising order, so judge i becomes tile i - 1. The announcements pass the
        // recording root too and are cleared below.
        for (int i = 1; i <= n; ++i) {
            vcore::str text;
            text.sprintf(u"zav_communication_port judge %d", i);
            uiCmd seat(text);
            root->command(&seat);
        }
        sent.clear();
        return *display;
    }

    void click(int x, int y)
    {
        // A click takes both calls, the press first and then the release; a release by itself does
        // nothing.
        root->mouse(x, y, 2, 1);
        root->mouse(x, y, 3, 0);
    }

    std::vector<std::string> tileNames() const
    {
        std::vector<std::string> out;
        // Takes the tiles in index order, so a comparison with the result checks their order as
        // well as their names and numbers.
        for (uint32_t i = 0; i < display->tileCount(); ++i) {
            const uiCommTile* t = display->tile(i);
            out.push_back(narrow(std::u16string(t->name.getWCStr())) + " " + std::to_string(t->number));
        }
        return out;
    }

    std::unique_ptr<Probe> root;
    uiCommInfo* display = nullptr;
    std::vector<std::u16string> sent;
};

} // namespace

TEST_F(CommInfo, ExpertsStartWithBothServersUnknown)
{
    // The type is matched in any case: "Experts" here and "experts" elsewhere give the same
    // display. Both servers exist before any port is announced, with state -1 for unknown.
    uiCommInfo& d = make(u"Experts");
    EXPECT_EQ(tileNames(), (std::vector<std::string>{"main 0", "backup 0"}));
    EXPECT_EQ(d.columns(), 6);
    EXPECT_EQ(d.tile(0)->state, -1);
    EXPECT_EQ(std::u16string(d.tile(0)->label.getWCStr()), u" 0");
    // The column count comes from the type even while there are no tiles: 13 for judges and 1 for
    // an empty type.
    EXPECT_EQ(make(u"judges").columns(), 13);
    EXPECT_EQ(make(u"").columns(), 1);
}

TEST_F(CommInfo, PortsReachOnlyTheirKindOfDisplay)
{
    struct Row {
        const char* name;
        const char16_t* type;
        const char16_t* port;
        std::vector<std::string> tiles;
        int columns;
    };
    // The number of a port, not the count of tiles, widens a row: judge 15 alone gives 15 columns,
    // while judge 2 leaves the 13 as they are. A tile keeps its name as announced, so "JUDGE 2"
    // stays in capitals.
    const std::vector<Row> table = {
        {"experts ignore judges", u"experts", u"judge 3", {"main 0", "backup 0"}, 6},
        {"experts show other links", u"experts", u"cutter 1", {"main 0", "backup 0", "cutter 1"}, 6},
        {"judges ignore other links", u"judges", u"calc 0", {}, 13},
        {"judges show judges in any case", u"judges", u"JUDGE 2", {"JUDGE 2"}, 13},
        {"judge 15 widens the row", u"judges", u"judge 15", {"judge 15"}, 15},
        {"the client's links", u"", u"calc 2", {"calc 2"}, 2},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        make(row.type);
        const std::u16string text = std::u16string(u"zav_communication_port ") + row.port;
        offer(text.c_str());
        // The second announcement of the same port must find the existing tile instead of adding
        // another.
        offer(text.c_str());
        EXPECT_EQ(tileNames(), row.tiles) << "one tile however often a port is announced";
        EXPECT_EQ(display->columns(), row.columns);
    }
}

TEST_F(CommInfo, ServerChoiceLightsOneServer)
{
    uiCommInfo& d = make(u"experts");
    // Choosing one server puts the other back to -1, and a name that fits neither leaves both
    // there.
    const struct {
        const char16_t* command;
        int main, backup;
    } table[] = {
        {u"zav_expert_comm main", 1, -1},
        {u"zav_expert_comm BACKUP", -1, 1},
        {u"zav_expert_comm other", -1, -1},
    };
    for (const auto& row : table) {
        offer(row.command);
        EXPECT_EQ(d.tile(0)->state, row.main) << narrow(row.command);
        EXPECT_EQ(d.tile(1)->state, row.backup) << narrow(row.command);
    }
    uiCommInfo& other = make(u"");
    // The tile is named like a server on purpose: it shows that the type of the display decides,
    // not the name of the tile.
    offer(u"zav_communication_port main 0");
    offer(u"zav_expert_comm main");
    EXPECT_EQ(other.tile(0)->state, -1) << "only an experts display switches servers";
}

TEST_F(CommInfo, ConnectionHelpAndMarksOfExistingTiles)
{
    uiCommInfo& d = judges(2);
    // The arguments after zav_connection are the new state, the port name and its number. Judge 7
    // was never announced, so the second command changes nothing.
    offer(u"info zav_connection 1 judge 2");
    offer(u"info zav_connection 1 judge 7");
    EXPECT_EQ(d.tile(1)->state, 1);
    EXPECT_EQ(d.tileCount(), 2u) << "a connection of an unknown tile creates nothing";
    // Help and marks give the value first and the judge's number second. Number 0 must not touch
    // the first tile, which belongs to judge 1.
    offer(u"info zav_help 1 0");
    EXPECT_EQ(d.tile(0)->help, 0) << "no judge 0";
    offer(u"info zav_help 1 2");
    offer(u"info zav_send_marks -1 1");
    offer(u"info zav_send_marks 1 2");
    EXPECT_EQ(d.tile(1)->help, 1);
    EXPECT_EQ(d.tile(0)->marks, -1);
    EXPECT_EQ(d.tile(1)->marks, 1);
    // Clears help and marks on each tile but leaves the connection state, which doesn't depend on
    // the participant.
    offer(u"info zav_participant");
    for (uint32_t i = 0; i < d.tileCount(); ++i) {
        EXPECT_EQ(d.tile(i)->help, 0);
        EXPECT_EQ(d.tile(i)->marks, 0);
    }
    EXPECT_EQ(d.tile(1)->state, 1) << "a new participant keeps the connections";
}

TEST_F(CommInfo, NeverConsumesACommand)
{
    judges(1);
    std::vector<std::u16string> seen;
    // Created after the display under the same root, so it stands behind it and sees a command
    // only if the display lets it pass.
    new Probe(root.get(), u"name=\"behind\"", &seen);
    const char16_t* commands[] = {u"zav_communication_port judge 2", u"info zav_connection 1 judge 1",
                                  u"info zav_help 1 1", u"info zav_send_marks 1 1", u"info zav_participant",
                                  u"zav_expert_comm main"};
    for (const char16_t* c : commands)
        offer(c);
    // Six commands are offered and six must arrive, including those the display acts on.
    EXPECT_EQ(seen.size(), std::size(commands));
}

TEST_F(CommInfo, TilesStandInEqualColumns)
{
    uiCommInfo& d = judges(3);
    // 261 pixels in 13 columns of 20.
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // 261 / 13 gives 20 with one pixel left over. A tile is 19 wide, so the last pixel of its
        // column shows the background.
        EXPECT_EQ(d.tile(i)->x, static_cast<int>(20 * i));
        EXPECT_EQ(d.tile(i)->y, 0);
        EXPECT_EQ(d.tile(i)->width, 19);
        EXPECT_EQ(d.tile(i)->height, 41);
    }
    root->setAttr(u"x", 100);
    root->setAttr(u"y", 30);
    // The new position takes effect with this update. Tile 2 then stands at 100 + 2 * 20 = 140.
    root->update(uiUpdate());
    EXPECT_EQ(d.tile(2)->x, 140) << "tiles follow a move of the display";
    EXPECT_EQ(d.tile(2)->y, 30);
}

TEST_F(CommInfo, ClicksActOnTheConnection)
{
    struct Row {
        const char* name;
        int x, y;
        std::vector<std::u16string> sent;
        const char* printed;
    };
    // Judges 1 (unknown), 2 (up) and 3 (up, asking for help); columns of 20 pixels, the lower
    // half from y 21 on.
    const Row table[] = {
        {"upper half of a judge that is down", 9, 5, {u"zav_commmapper_reconnect|judge|0||"}, "hit port = judge 0/1\n"},
        {"upper half of a judge that is up", 29, 5, {u"zav_message_send|judge| 2|YH|"}, "hit port = judge 1/1\n"},
        {"lower half without a request", 29, 35, {}, "hit port = judge 1/2\n"},
        {"lower half with a request", 49, 35, {u"zav_message_send|judge| 3|*|"}, "hit port = judge 2/2\n"},
        {"the request was answered", 49, 35, {}, "hit port = judge 2/2\n"},
        {"between two tiles", 19, 5, {}, ""},
        {"beside the last tile", 200, 5, {}, ""},
    };
    uiCommInfo& d = judges(3);
    offer(u"info zav_connection 1 judge 2");
    offer(u"info zav_connection 1 judge 3");
    offer(u"info zav_help 1 3");
    // The rows share one display and depend on their order: answering judge 3 clears the request,
    // so the same click in the next row sends nothing.
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        sent.clear();
        testing::internal::CaptureStdout();
        click(row.x, row.y);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.printed);
        EXPECT_EQ(sent, row.sent);
    }
    EXPECT_EQ(d.tile(2)->help, 0);

    sent.clear();
    // The same point sent a message in the table above, so the missing press is the only
    // difference.
    root->mouse(29, 5, 3, 0);
    EXPECT_TRUE(sent.empty()) << "a release without a press";
}

TEST_F(CommInfo, ClickOnAServerChoosesIt)
{
    make(u"experts");
    testing::internal::CaptureStdout();
    // Six columns in 261 pixels are 43 wide, so x 60 lies in the second, the backup server. Its
    // lower half at y 30 chooses the server as well.
    click(60, 30);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hit port = backup 1/2\n");
    EXPECT_EQ(sent, std::vector<std::u16string>{u"zav_expert_comm|backup|||"});
}

TEST_F(CommInfo, JudgeTilesShowConnectionAndMarks)
{
    judges(6);
    // State 0 means a known but broken connection and is drawn red, unlike judge 1, whose state
    // was never reported. Judge 1 does get marks below, yet its lower half must stay dark.
    offer(u"info zav_connection 0 judge 2");
    for (const char16_t* c : {u"info zav_connection 1 judge 3", u"info zav_connection 1 judge 4",
                              u"info zav_connection 1 judge 5", u"info zav_connection 1 judge 6",
                              u"info zav_help 1 4", u"info zav_send_marks -1 5", u"info zav_send_marks 1 6",
                              u"info zav_send_marks 1 1"})
        offer(c);
    vPixmap target(261, 41);
    // White is none of the expected colours, so a spot the display fails to paint can't pass by
    // chance.
    target.fill(0x00FFFFFF);
    display->paint(target);

    struct Row {
        const char* name;
        uint32_t connection, marks;
    };
    const Row table[] = {
        {"judge 1 unknown, its marks not counted", 0x000030, 0x000030},
        {"judge 2 down", 0xF00000, 0x000030},
        {"judge 3 up", 0x00F000, 0x000030},
        {"judge 4 asking for help", 0xF0F000, 0x000030},
        {"judge 5 marks refused", 0x00F000, 0xF0F000},
        {"judge 6 marks sent", 0x00F000, 0x00F000},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(table[i].name);
        const int x = 20 * i;
        // Both points lie two pixels inside the left edge, past the frame: y 17 is in the upper
        // half, which shows the connection, and y 30 in the lower, which shows the marks.
        EXPECT_EQ(vtest::rgbAt(target, x + 2, 17), table[i].connection);
        EXPECT_EQ(vtest::rgbAt(target, x + 2, 30), table[i].marks);
        EXPECT_EQ(vtest::rgbAt(target, x, 5), 0x808080u) << "framed";
        EXPECT_EQ(vtest::rgbAt(target, x, 30), 0x808080u) << "framed";
        EXPECT_EQ(vtest::rgbAt(target, x + 19, 5), 0x0000FFu) << "the background between tiles";
        const vRect upper(x, 0, 19, 20);
        const uint32_t fill = table[i].connection;
        // Counts a pixel as text only if it is neither fill nor frame, and the limit on blue keeps
        // the background out. Leaving out the fill matters for the red tile, whose green of 0
        // would otherwise pass for black text.
        const vRect text = vtest::inkBox(target, upper, [fill](uint32_t c) {
            return c != fill && c != 0x808080 && vtest::blue(c) < 0x60 &&
                   (fill == 0x000030 ? vtest::red(c) > 0xA0 && vtest::green(c) > 0xA0 : vtest::green(c) < 0x80);
        });
        EXPECT_FALSE(text.empty()) << (fill == 0x000030 ? "yellow text on the dark tile" : "black text");
    }
    EXPECT_EQ(vtest::rgbAt(target, 200, 20), 0x0000FFu) << "the display's background";
}

TEST_F(CommInfo, ServerTilesShowTheirNames)
{
    make(u"experts");
    offer(u"zav_expert_comm main");
    vPixmap target(261, 41);
    target.fill(0x00FFFFFF);
    display->paint(target);
    // Six columns of 43 pixels.
    EXPECT_EQ(vtest::rgbAt(target, 2, 2), 0x00F000u);
    // The second column starts at 43, so this point is two pixels inside the backup tile, just as
    // x 2 is for the main one.
    EXPECT_EQ(vtest::rgbAt(target, 45, 2), 0x000030u);
    EXPECT_EQ(vtest::rgbAt(target, 0, 20), 0x808080u);
    // Lit tiles carry black text and dark ones yellow, hence the different tests. The frame's
    // green of 0x80 just misses the limit for black.
    const vRect mainText = vtest::inkBox(target, vRect(1, 1, 40, 39), [](uint32_t c) { return vtest::green(c) < 0x80; });
    const vRect backupText = vtest::inkBox(target, vRect(44, 1, 40, 39),
                                           [](uint32_t c) { return vtest::red(c) > 0xA0 && vtest::green(c) > 0xA0; });
    EXPECT_FALSE(mainText.empty());
    EXPECT_FALSE(backupText.empty());
}
