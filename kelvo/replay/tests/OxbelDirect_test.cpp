/*
 * Gives the plug-in object commands through the widget tree, as the panel would, and compares the
 * calls that a fake replay plug-in notes with the expected lists. A command goes from give() to
 * the object, which turns frames into seconds, calls the plug-in's exports, writes the log and
 * sends or posts messages that the root of the screen notes. The fake's answers, its noted calls
 * and the settings file rtsp.ini outlive a single object, so tables of cases rebuild the object
 * and clear all three before each row. The last test needs no plug-in and checks which class each
 * element name creates.
 */
#include "kelvo/replay/OxbelDirect.h"

#include "kelvo/app/uiClasses.h"
#include "kelvo/replay/Oxbel.h"
#include "kelvo/replay/OxbelContent.h"
#include "kelvo/replay/tests/fakeReplayClock.h"
#include "kelvo/replay/tests/layoutReader.h"
#include "kelvo/replay/tests/replayScreen.h"
#include "platform/user/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <cstdio>

using vtest::callsOf;
using vtest::clearReplayCalls;
using vtest::DirectUnderTest;
using vtest::setReplayAnswer;

namespace {

using Calls = std::vector<std::string>;

// Holds the object under test and the means to replace it within one test. Tests with several rows
// call fresh() for each, so that marks, the last range, the frame rate and messages from one row
// can't reach the next.
class PluginObject : public vtest::ReplayScreen {
protected:
    // A new plug-in object after the last one and its fake's instance are gone, with nothing
    // noted yet.
    DirectUnderTest* fresh(const char16_t* attributes = u"", const std::u16string& plugin = u"vtestreplay.so")
    {
        // The old object goes before the fake is cleaned up, and the files go before makeDirect(),
        // because the object chooses and starts its plug-in while it is being made. An rtsp.ini
        // left over from an earlier row would change that choice, and a leftover answer could
        // refuse the start. The second clearReplayCalls() drops the start-up calls, so a test's
        // list begins with its own first command.
        delete direct;
        direct = nullptr;
        vtest::cleanUpFakes();
        std::remove("vtestreplay.answers");
        std::remove("rtsp.ini");
        screen.root->sent.clear();
        screen.root->posted.clear();
        clearReplayCalls();
        direct = makeDirect(attributes, plugin);
        clearReplayCalls();
        return direct;
    }

    // Null until a test makes an object, so the first delete in fresh() does nothing. Pointers
    // taken from it before another fresh() dangle afterwards.
    DirectUnderTest* direct = nullptr;
};

// The height of 200 is what the band tests count on: a tenth of it is one band of 20 pixels.
// Without messages="1" no band would appear at all.
const char16_t* kShown = u"uix=\"0\" uiy=\"0\" uiwidth=\"320\" uiheight=\"200\" uishow=\"1\" messages=\"1\"";

} // namespace

TEST_F(PluginObject, ChoiceByParamAndSettingsWithOneAttemptForANamedChoice)
{
    // The column tried lists the files in the order of the attempts. RTSP, HD and DV in any case
    // allow one attempt, even if it fails. Any other param, such as "camera", counts as none:
    // rtsp.ini then decides between Hexley.dll and Dunmore.dll, and Varnell.dll follows if the
    // first does not start.
    struct Row {
        const char* name;
        const char16_t* attributes;
        bool rtspIni;
        bool refuses;
        std::vector<std::u16string> tried;
    } rows[] = {
        {"RTSP", u"param=\"RTSP\"", false, false, {u"Hexley.dll"}},
        {"any case", u"param=\"rtsp\"", false, false, {u"Hexley.dll"}},
        {"HD", u"param=\"HD\"", true, false, {u"Varnell.dll"}},
        {"DV", u"param=\"Dv\"", true, false, {u"Dunmore.dll"}},
        {"a named choice that does not start", u"param=\"DV\"", false, true, {u"Dunmore.dll"}},
        {"RTSP that does not start", u"param=\"RTSP\"", true, true, {u"Hexley.dll"}},
        {"no param, with the camera's settings", u"", true, false, {u"Hexley.dll"}},
        {"no param, without them", u"", false, false, {u"Dunmore.dll"}},
        {"another param, with the settings, not starting", u"param=\"camera\"", true, true,
         {u"Hexley.dll", u"Varnell.dll"}},
        {"no param, without the settings, not starting", u"", false, true, {u"Dunmore.dll", u"Varnell.dll"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same clearing as in fresh(), written out here because fresh() would also drop the
        // start-up calls, which are what this test compares.
        delete direct;
        direct = nullptr;
        vtest::cleanUpFakes();
        std::remove("rtsp.ini");
        std::remove("vtestreplay.answers");
        clearReplayCalls();
        if (row.rtspIni) {
            ASSERT_TRUE(vtest::writeFile("rtsp.ini", "[rtsp]\nstream1 = rtsp://127.0.0.1:1/none\n"));
        }
        // Has to be set before the object is made, since _startup@4 is called during makeDirect().
        if (row.refuses)
            setReplayAnswer("_startup@4", -1);
        direct = makeDirect(row.attributes);

        EXPECT_EQ(direct->tried, row.tried);
        const Calls started = callsOf({"_startup@4", "_setcontrol@4"});
        if (row.refuses) {
            // Builds one failed start for each file tried, so two attempts expect two equal
            // entries. Every name ends up at a fake, which is why the calls look alike and the
            // names are checked through tried.
            EXPECT_EQ(callsOf({"_startup@4"}), Calls(row.tried.size(), "_startup@4(window)=-1"));
            EXPECT_EQ(direct->eraseMode(), 256) << "black while no plug-in paints";
        } else {
            // The next check forms begin() + 2, which is valid only with two entries or more.
            ASSERT_GE(started.size(), 2u);
            EXPECT_EQ(Calls(started.begin(), started.begin() + 2),
                      (Calls{"_startup@4(window)=1", "_setcontrol@4(0)=1"}));
            EXPECT_EQ(direct->eraseMode(), 0) << "the plug-in paints";
        }
    }
}

TEST_F(PluginObject, NothingLoadsOutsideALayoutWindow)
{
    // An object without a layout widget above it.
    auto* alone = new DirectUnderTest(nullptr, u"");
    // The name is still mapped to the fake, so an attempt to load it would show up in both tried
    // and the noted calls.
    alone->files = {{u"Hexley.dll", u"vtestreplay.so"}};
    vtest::readAttributes(alone, u"param=\"RTSP\"");
    EXPECT_TRUE(alone->tried.empty());
    EXPECT_TRUE(vtest::replayCalls().empty());
    // Made with a null parent, so no widget above could delete it.
    delete alone;
}

TEST_F(PluginObject, CutterMessagesWriteTheCommandLog)
{
    fresh();
    // This answer appears in the log as POS=3.50, on the OUT line alone. The other seconds are
    // frames divided by the rate: 50 / 25 = 2.00 and 100 / 25 = 4.00.
    setReplayAnswer("position", 3.5);
    give({u"zav_message", u"XN", u"25"});
    give({u"zav_message", u"XR"});
    give({u"zav_message", u"XI", u"01", u"50"});
    give({u"zav_message", u"XO", u"01", u"100"});
    give({u"zav_message", u"XI", u"21", u"25"});
    give({u"zav_message", u"XS"});
    give({u"zav_message", u"XD", u"07"});
    give({u"zav_message", u"PC", u"03"});
    // Eight messages give seven lines: the unknown XD is logged, while PC leaves no line and shows
    // itself only in the plug-in's calls.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "VIDEO: 25.0 frames per sec, dll_setFPS->1 ()",
                              "VIDEO: START recording with 25.0 frames per sec ()",
                              "VIDEO: #01 IN      50 - 2.00 ()",
                              "VIDEO: #01 OUT    100 - 4.00 - POS=3.50 ()",
                              "VIDEO: #21 IN      25 - 1.00 ()",
                              "VIDEO: STOP recording with 25.0 frames per sec ()",
                              "VIDEO: Unknown Video message: XD ()",
                          }));
    // The second _stopRecord@0 comes from PC, which stops the recording again although XS has
    // already done so.
    EXPECT_EQ(callsOf({"_setFPS@8", "_record@4", "_stopRecord@0"}),
              (Calls{"_setFPS@8(25.000)=1", "_record@4(test.mpeg)=1", "_stopRecord@0()=1", "_stopRecord@0()=1"}));
    EXPECT_EQ(direct->mark(1), 2.0);
    // The out point of element n is kept at n + 20, so this is the OUT of element 1. The XI for
    // number 21 was logged with 1.00 but must not overwrite it; otherwise 1.0 would stand here.
    EXPECT_EQ(direct->mark(21), 4.0);
    EXPECT_EQ(sentNamed(u"video_record"), std::vector<std::u16string>{u"video_record"});
}

TEST_F(PluginObject, WithoutAPlugInTheMessagesAreStillLogged)
{
    // An empty plug-in name leaves the object with nothing to call. The log then shows -2 where
    // the plug-in's answer to _setFPS@8 would be.
    auto* none = makeDirect(u"", u"");
    give({u"zav_message", u"XN", u"25"});
    give({u"zav_message", u"XR"});
    EXPECT_EQ(logLines(), (std::vector<std::string>{"VIDEO: 25.0 frames per sec, dll_setFPS->-2 ()",
                                                    "VIDEO: START recording with 25.0 frames per sec ()"}));
    // The START line and video_record go out regardless, so neither proves that a recording runs;
    // recording() does.
    EXPECT_FALSE(none->recording());
    EXPECT_EQ(sentNamed(u"video_record").size(), 1u);
}

TEST_F(PluginObject, ElementReplay)
{
    // No XN is given, so 30 frames make a second: 30 and 90 become 1.000 and 3.000. The column
    // plays holds the plug-in's calls with their answers, and replays counts the video_replay
    // messages sent. In the last row the refused range of 5 to 6 seconds is not kept, so
    // "video_play 0" asks for 1 to 3 again, and video_replay is sent even for refused plays.
    struct Row {
        const char* name;
        std::vector<std::vector<const char16_t*>> commands;
        Calls plays;
        size_t replays;
    } rows[] = {
        {"both points",
         {{u"zav_message", u"XI", u"01", u"30"}, {u"zav_message", u"XO", u"01", u"90"}, {u"video_play", u"1"}},
         {"_play@20(test.mpeg,1.000,3.000)=1"},
         1},
        {"only the in point replays the last range",
         {{u"zav_message", u"XI", u"01", u"30"},
          {u"zav_message", u"XO", u"01", u"90"},
          {u"video_play", u"1"},
          {u"zav_message", u"XI", u"02", u"120"},
          {u"video_play", u"2"}},
         {"_play@20(test.mpeg,1.000,3.000)=1", "_play@20(test.mpeg,1.000,3.000)=1"},
         2},
        {"neither point plays nothing", {{u"video_play", u"3"}}, {}, 0},
        {"a refused replay keeps the last range",
         {{u"zav_message", u"XI", u"01", u"30"},
          {u"zav_message", u"XO", u"01", u"90"},
          {u"video_play", u"1"},
          {u"zav_message", u"XI", u"02", u"150"},
          {u"zav_message", u"XO", u"02", u"180"},
          {u"refuse"},
          {u"video_play", u"2"},
          {u"video_play", u"0"}},
         {"_play@20(test.mpeg,1.000,3.000)=1", "_play@20(test.mpeg,5.000,6.000)=-1",
          "_play@20(test.mpeg,1.000,3.000)=-1"},
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        for (const auto& words : row.commands) {
            // A word for the test itself, never given to the tree. The answer stays in force, so
            // each later _play@20 of the row is refused too.
            if (std::u16string(words.front()) == u"refuse") {
                setReplayAnswer("_play@20", -1);
                continue;
            }
            give(words);
        }
        EXPECT_EQ(callsOf({"_play@20"}), row.plays);
        EXPECT_EQ(sentNamed(u"video_replay").size(), row.replays);
    }
}

TEST_F(PluginObject, FirstReplayAfterARecordingPlaysItWhole)
{
    // The length of a recording is taken from this clock, so advancing it by 4500 ms between XR
    // and XS gives the end 4.500 exactly, without waiting.
    vtest::FakeReplayClock clock;
    fresh();
    give({u"info", u"zav_participant_path", u"rink/Competitor07"});
    give({u"zav_message", u"XR"});
    clock.advance(4500);
    give({u"zav_message", u"XS"});
    give({u"video_play", u"0"});
    // With no marks and no earlier range, element 0 plays from 0 to the measured length. The file
    // name is the participant's path with .mpg added.
    EXPECT_EQ(callsOf({"_record@4", "_play@20"}),
              (Calls{"_record@4(rink/Competitor07.mpg)=1", "_play@20(rink/Competitor07.mpg,0.000,4.500)=1"}));
    EXPECT_EQ(direct->playPath(), u"rink/Competitor07.mpg");
    EXPECT_TRUE(direct->replayActive());
}

TEST_F(PluginObject, PointsUseTheFrameRateInForceWhenTheyArrive)
{
    // The frames are converted when the point arrives and stored as seconds: 60 / 30 = 2.0 before
    // XN, 100 / 25 = 4.0 after it.
    fresh();
    give({u"zav_message", u"XI", u"01", u"60"});
    give({u"zav_message", u"XN", u"25"});
    give({u"zav_message", u"XO", u"01", u"100"});
    EXPECT_EQ(direct->mark(1), 2.0) << "30 a second before any XN; a later XN converts nothing";
    EXPECT_EQ(direct->mark(21), 4.0);
    // A rate of 0 must not be divided by, so frame 7 is stored as 7.0.
    give({u"zav_message", u"XN", u"0"});
    give({u"zav_message", u"XI", u"02", u"7"});
    EXPECT_EQ(direct->mark(2), 7.0) << "a rate of 0 counts frames as seconds";
}

TEST_F(PluginObject, SpeedPauseAndStepsOnlyDuringAReplay)
{
    // These three commands are dropped, not kept for later: the list at the end of the test begins
    // with the speed of 2 given after video_play.
    fresh();
    give({u"video_pause"});
    give({u"video_set_speed", u"2"});
    give({u"video_seek", u"3"});
    EXPECT_TRUE(callsOf({"_speed@8", "_step@8"}).empty()) << "no replay yet";

    give({u"zav_message", u"XI", u"01", u"30"});
    give({u"zav_message", u"XO", u"01", u"90"});
    give({u"video_play", u"1"});
    give({u"video_set_speed", u"2"});
    // A pause is a speed of 0, and the second one goes back to 1, not to the 2 set before it.
    give({u"video_pause"});
    EXPECT_EQ(direct->speed(), 0.0);
    give({u"video_pause"});
    EXPECT_EQ(direct->speed(), 1.0) << "a pause resumes at normal speed";
    // Five steps back reach the plug-in as -0.200, which is 0.04 a step, although 30 frames a
    // second are in force for the points. The step also leaves speed() at 0 without a call of
    // _speed@8.
    give({u"video_seek", u"-5"});
    EXPECT_EQ(direct->speed(), 0.0);
    give({u"video_setpos", u"0.25"});
    EXPECT_EQ(callsOf({"_speed@8", "_step@8", "_setpos@8"}),
              (Calls{"_speed@8(2.000)=1", "_speed@8(0.000)=1", "_speed@8(1.000)=1", "_step@8(-0.200)=1",
                     "_setpos@8(0.250)=1"}));
}

TEST_F(PluginObject, ReinitResynchronisesOrRestartsThePlugIn)
{
    // The first fake has _resync@4 and the second lacks it, which decides between the two ways to
    // reinitialise.
    fresh(u"", u"vtestreplay.so");
    give({u"video_reinit"});
    EXPECT_EQ(callsOf({"_resync@4", "_cleanup@0", "_startup@4", "_setcontrol@4"}), (Calls{"_resync@4(1)=1"}));

    fresh(u"", u"vtestreplaydv.so");
    give({u"video_reinit"});
    EXPECT_EQ(callsOf({"_resync@4", "_cleanup@0", "_startup@4", "_setcontrol@4"}),
              (Calls{"_cleanup@0()=1", "_startup@4(window)=1"}))
        << "without _resync@4 the plug-in is started again, without _setcontrol@4";
    const Calls started = callsOf({"_startup@4", "_resize@12"});
    // Guards back() and size() - 2 below; with fewer than two entries the unsigned subtraction
    // would wrap round.
    ASSERT_GE(started.size(), 2u);
    EXPECT_EQ(started.back().rfind("_resize@12(", 0), 0u) << "the new start learns the window's size";
    EXPECT_EQ(started[started.size() - 2], "_startup@4(window)=1");
}

TEST_F(PluginObject, ResyncFollowsTheSetting)
{
    // The value 1 calls _resync@4 with 0, where video_reinit passes 1. The value 2 restarts the
    // plug-in even though this one has _resync@4. A missing file or key counts as 0.
    struct Row {
        const char* name;
        const char* settings;
        Calls calls;
    } rows[] = {
        {"no settings file", nullptr, {}},
        {"no key", "[rtsp]\nfile = x\n", {}},
        {"0", "[rtsp]\nresync = 0\n", {}},
        {"1", "[rtsp]\nresync = 1\n", {"_resync@4(0)=1"}},
        {"2", "[rtsp]\nresync = 2\n", {"_cleanup@0()=1", "_startup@4(window)=1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        // Written after fresh(), which removes the file. The object already exists by then, so the
        // setting must be read when the command comes and not kept from the start.
        if (row.settings) {
            ASSERT_TRUE(vtest::writeFile("rtsp.ini", row.settings));
        }
        give({u"video_resync"});
        EXPECT_EQ(callsOf({"_resync@4", "_cleanup@0", "_startup@4"}), row.calls);
    }
}

TEST_F(PluginObject, ParticipantChangeAndVideoStopStopEverything)
{
    // Both ways stop the recording first and the replay second. video_stop also takes the control
    // away before that, which a change of participant does not.
    struct Row {
        const char* name;
        std::vector<const char16_t*> stop;
        Calls calls;
    } rows[] = {
        {"participant change", {u"zav_message", u"PC", u"05"}, {"_stopRecord@0()=1", "_stop@0()=1"}},
        {"video_stop", {u"video_stop"}, {"_setcontrol@4(0)=1", "_stopRecord@0()=1", "_stop@0()=1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        give({u"zav_message", u"XI", u"01", u"30"});
        give({u"zav_message", u"XO", u"01", u"90"});
        give({u"video_startrecord"});
        give({u"video_play", u"1"});
        // Both must be running first; otherwise the checks for false after the stop would pass
        // without proving anything.
        ASSERT_TRUE(direct->recording());
        ASSERT_TRUE(direct->replayActive());
        clearReplayCalls();
        give(row.stop);
        EXPECT_EQ(callsOf({"_setcontrol@4", "_stopRecord@0", "_stop@0"}), row.calls);
        EXPECT_FALSE(direct->recording());
        EXPECT_FALSE(direct->replayActive());
        // A stop also drops the file of the replay, so the next play refers to the current
        // recording again.
        EXPECT_EQ(direct->playPath(), direct->recordPath());
    }
}

TEST_F(PluginObject, MessagesForThePanel)
{
    fresh(u"messages=\"1\"");
    give({u"zav_message", u"YM", u"Judges panel is locked."});
    // The newer spelling replaces the older one, as the text checked below shows.
    give({u"zav_message", u"YM", u"JUDGES PANEL IS LOCKED."});
    ASSERT_EQ(direct->messages().count(), 1u) << "equal without regard to case: shown once";
    EXPECT_EQ(*direct->messages().text(0), u"JUDGES PANEL IS LOCKED.");
    // The "unlocked" message takes away the "locked" one and is not shown itself, hence a count of
    // 0.
    give({u"zav_message", u"YM", u"judges panel is unlocked."});
    EXPECT_EQ(direct->messages().count(), 0u);

    give({u"zav_message", u"ym", u"lower-case code"});
    EXPECT_EQ(direct->messages().count(), 0u) << "YM and YH are matched with their case";
    // Four different messages come together here: the hurry, the authorization and two that begin
    // with Please in different case. Sending the marks removes all but the authorization, which
    // goes when its flag returns to 0.
    give({u"zav_message", u"YH"});
    give({u"info", u"zav_expert_authorize", u"1"});
    give({u"zav_message", u"YM", u"Please check element 3"});
    give({u"zav_message", u"YM", u"please wait"});
    EXPECT_EQ(direct->messages().count(), 4u);
    give({u"info", u"zav_send_marks", u"1"});
    ASSERT_EQ(direct->messages().count(), 1u) << "every Please and the hurry go";
    EXPECT_EQ(*direct->messages().text(0), u"Elements authorized");
    give({u"info", u"zav_expert_authorize", u"0"});
    EXPECT_EQ(direct->messages().count(), 0u);

    give({u"zav_message", u"YH"});
    give({u"info", u"zav_participant", u"Anna", u"GER"});
    EXPECT_EQ(direct->messages().count(), 0u) << "a new participant starts without messages";

    // Made anew without the attribute, then given the same three kinds of message that were shown
    // above.
    fresh(u"");
    give({u"zav_message", u"YH"});
    give({u"zav_message", u"YM", u"Judges panel is locked."});
    give({u"info", u"zav_expert_authorize", u"1"});
    EXPECT_EQ(direct->messages().count(), 0u) << "without \"messages\" nothing is shown";
}

TEST_F(PluginObject, BandsAreColouredByTheirText)
{
    // The colour follows the words, whatever their case: "check" alone gives 0xFF0000, "Please"
    // together with "check" gives 0xE06000, and the text with neither gives 0x00FF00. As the
    // newest is on top, the bands below are listed in the reverse order of the messages.
    fresh(kShown);
    give({u"zav_message", u"YM", u"Judges panel is locked."});
    give({u"zav_message", u"YM", u"Please CHECK the marks"});
    give({u"zav_message", u"YM", u"check this!"});
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(direct->winId()) != FALSE; }));
    // A band is 20 pixels of the 200; three of them leave 140 to the video. The newest is on top.
    struct Band {
        int y;
        uint32_t rgb;
    } bands[] = {{140, 0xFF0000}, {160, 0xE06000}, {180, 0x00FF00}};
    platform::Pixels shown;
    // Painting comes some time after the messages, so the capture is repeated until the lowest
    // band has its colour. The last capture stays in shown for the checks that follow.
    ASSERT_TRUE(vtest::pumpScreenUntil([&] {
        shown = platform::captureWindow(direct->winId()).value_or(platform::Pixels{});
        return shown.width == 320 && shown.height == 200 && shown.at(2, 182) == 0x00FF00;
    }));
    // Rows y + 1 and y + 18 lie just inside the top and bottom of a 20-pixel band, so a band that
    // is shifted or too thin fails.
    for (const Band& band : bands) {
        SCOPED_TRACE(band.y);
        for (int x : {1, 160, 318})
            EXPECT_EQ(shown.at(x, band.y + 1), band.rgb) << x;
        EXPECT_EQ(shown.at(2, band.y + 18), band.rgb);
    }
    // The plug-in is told the area left above the bands: 200 - 3 * 20 = 140.
    EXPECT_EQ(callsOf({"_resize@12"}).back(), "_resize@12(320,140,0)=1");
}

TEST_F(PluginObject, TenMessagesLeaveAVideoArea)
{
    fresh(kShown);
    for (int i = 0; i < 10; ++i) {
        // The digit keeps the texts different; equal ones would be shown once and the count would
        // stay at 1.
        const std::u16string text = u"note " + std::u16string(1, static_cast<char16_t>(u'0' + i));
        give({u"zav_message", u"YM", text.c_str()});
    }
    ASSERT_EQ(direct->messages().count(), 10u);
    // Nine bands of 20 pixels: the video keeps a tenth of the height.
    EXPECT_EQ(callsOf({"_resize@12"}).back(), "_resize@12(320,20,0)=1");
    platform::Pixels shown;
    ASSERT_TRUE(vtest::pumpScreenUntil([&] {
        shown = platform::captureWindow(direct->winId()).value_or(platform::Pixels{});
        // Row 22 is in the highest band and row 198 in the lowest, so the wait ends with the whole
        // stack painted.
        return shown.height == 200 && shown.at(2, 22) == 0x00FF00 && shown.at(2, 198) == 0x00FF00;
    }));
    EXPECT_NE(shown.at(2, 10), 0x00FF00u) << "the top tenth is the video's";
}

TEST_F(PluginObject, TimeDisplay)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The posted text holds the time since the zero, the fraction of the replay range and the
    // plain position in milliseconds. In the first row 8.5 - 10.0 = -1.5 gives -00:01.50, yet the
    // last field stays 8500. Times that are not negative have a space in place of the sign, and
    // without a replay the fraction is 0.
    struct Row {
        const char* name;
        double zero;
        double position;
        std::u16string shown;
    } rows[] = {
        {"before the time zero", 10.0, 8.5, u"info|video_time|-00:01.50|0.00000|8500"},
        {"after it", 0.0, 75.25, u"info|video_time| 01:15.25|0.00000|75250"},
        {"hundredths truncated", 0.0, 0.999, u"info|video_time| 00:00.99|0.00000|999"},
        {"not a number", 0.0, nan, u"info|video_time| 00:00.00|0.00000|0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        // video_time_zero takes the position of that moment as the zero, so the answer has to be
        // set before the command and changed after it.
        setReplayAnswer("position", row.zero);
        give({u"video_time_zero"});
        setReplayAnswer("position", row.position);
        // Calling the tick directly gives one posting at a known position; the comparison is with
        // a list of exactly one.
        direct->timerEvent(1);
        EXPECT_EQ(screen.root->posted, std::vector<std::u16string>{row.shown});
    }

    // The fraction runs over the range of the last replay.
    fresh();
    give({u"zav_message", u"XI", u"01", u"30"});
    give({u"zav_message", u"XO", u"01", u"90"});
    give({u"video_play", u"1"});
    // The range is 1 to 3 seconds, so (2.5 - 1) / (3 - 1) = 0.75.
    setReplayAnswer("position", 2.5);
    direct->timerEvent(1);
    EXPECT_EQ(screen.root->posted, std::vector<std::u16string>{u"info|video_time| 00:02.50|0.75000|2500"})
        << "a replay starts its time at 0";
}

TEST_F(PluginObject, TheTimeReachesTheRootByAPostedMessage)
{
    fresh();
    setReplayAnswer("position", 1.0);
    // No tick is called by hand here: pumping lets the object's own timer run until something is
    // posted.
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return !screen.root->posted.empty(); }));
    EXPECT_EQ(screen.root->posted.front(), u"info|video_time| 00:01.00|0.00000|1000");
    EXPECT_TRUE(sentNamed(u"info").empty()) << "never a direct call";
}

TEST_F(PluginObject, TheContentAheadNamesTheRecording)
{
    // The folder is built from dir, the name in N, the last word of C and the word of T; PC gives
    // the number in the file name. If the folder can't be made, the recording falls back to
    // test.mpeg.
    struct Row {
        const char* name;
        const char16_t* dir;
        Calls records;
    } rows[] = {
        {"the participant's folder", u"dir=\"rec\"", {"_record@4(rec/Cup/Ladies/Free/Competitor07.mpg)=1"}},
        {"a folder that cannot be made", u"dir=\"blocked\"", {"_record@4(test.mpeg)=1"}},
    };
    // A plain file of this name makes it impossible to create a folder there.
    ASSERT_TRUE(vtest::writeFile("blocked", "a file where the folder should be"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made before the plug-in object, so it stands ahead of it in the tree and has dealt with
        // a message by the time the plug-in object gets it.
        auto* content = vtest::readAttributes(new OxbelContent(screen.root.get(), u""), row.dir);
        fresh();
        give({u"zav_message", u"N", u"Cup"});
        give({u"zav_message", u"C", u"L", u"S", u"Ladies"});
        give({u"zav_message", u"T", u"Free"});
        give({u"zav_message", u"PC", u"07"});
        give({u"zav_message", u"XR"});
        EXPECT_EQ(callsOf({"_record@4"}), row.records);
        // fresh() does not remove this object, so without the delete it would still take part in
        // the next row.
        delete content;
    }
}

TEST_F(PluginObject, ABoxShowsTheVideoWhileItsPanelIsActive)
{
    // The box finds the object by this name, through its ref attribute.
    fresh(u"name=\"video\"");
    vtest::readAttributes(new Oxbel(screen.root.get(), u""),
                          u"ref=\"video\" x=\"0.25\" y=\"0.5\" width=\"0.5\" height=\"0.25\" control=\"1\"");
    // The tree is updated once before the panel is activated, so that the box and the object it
    // refers to are set up.
    screen.root->update(uiUpdate());
    give({u"activate"});
    ASSERT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(direct->winId()) != FALSE; }));
    // The box of the 640 x 480 window: (160, 240), 321 x 121 with the pixel that ends it.
    const vwin::vRect placed = direct->geometry();
    EXPECT_EQ(placed.left, 160);
    EXPECT_EQ(placed.top, 240);
    EXPECT_EQ(placed.width(), 321);
    EXPECT_EQ(placed.height(), 121);
    EXPECT_EQ(callsOf({"_setcontrol@4"}).back(), "_setcontrol@4(1)=1") << "the box's control";

    // Deactivating alone changes nothing on the screen; the update that follows hides the window
    // and gives the control back with _setcontrol@4(0).
    give({u"deactivate"});
    vtest::pumpScreen();
    EXPECT_TRUE(IsWindowVisible(direct->winId())) << "hidden only at the next update";
    screen.root->update(uiUpdate());
    EXPECT_TRUE(vtest::pumpScreenUntil([&] { return IsWindowVisible(direct->winId()) == FALSE; }));
    EXPECT_EQ(callsOf({"_setcontrol@4"}).back(), "_setcontrol@4(0)=1");
}

TEST(ReplayClasses, RegistryRowsMakeTheReplayObjects)
{
    vtest::ScoringScreen screen;
    // Element names are matched without regard to case, and uiVideo is a second name for Oxbel, so
    // className() can differ from the name asked for.
    struct Row {
        const char16_t* element;
        const char16_t* className;
    } rows[] = {
        {u"OxbelDirect", u"OxbelDirect"},
        {u"oxbeldirect", u"OxbelDirect"},
        {u"Oxbel", u"Oxbel"},
        {u"uiVideo", u"Oxbel"},
        {u"OxbelContent", u"OxbelContent"},
    };
    for (const Row& row : rows) {
        uiObject* made = uiCreateObject(row.element, screen.root.get(), u"");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(std::u16string(made->className()), row.className);
        EXPECT_TRUE(made->isA(row.className));
        EXPECT_TRUE(made->isA(u"uiObject"));
        EXPECT_FALSE(made->noAutoDelete());
        // The root outlives the loop, so each object is deleted here before the next one is made.
        delete made;
    }
}
