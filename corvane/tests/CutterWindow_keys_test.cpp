// The operator's keys, the wheel, the clip rows and the enabling of the buttons, in each state of
// the cutter: live, recording, and with the recording open for replay. No expert station is
// connected, so every point and every start and stop takes effect through the link's loop-back.

#include "corvane/CutterWindow.h"

#include "corvane/ClipListItem.h"
#include "corvane/ClipListWidget.h"
#include "corvane/QuestionWidget.h"
#include "corvane/tests/cutterWindowFixture.h"
#include "tests/support/loopbackPeer.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

using corvanetest::Answer;
using corvanetest::CutterWindowTest;
using corvanetest::openQuestion;
using corvanetest::pumpUntil;

namespace {

// Takes one cutter through its states in order, live, recording, replay and back to live, and
// gives it keys, wheel turns and clicks in each. The single test is a chain: the clips cut while
// recording are the ones later selected, edited and restored, so a change to an early block shifts
// what later blocks start from. Direct effects are checked right after the input, while changes
// that arrive through the event loop, such as button texts or the start of a replay, are waited
// for with pumpUntil.
class CutterWindowKeys : public CutterWindowTest {
protected:
    void SetUp() override
    {
        writeCutterSettings(vtest::unusedPort());
        writeStreamSettings();
        startWindow();
        ASSERT_TRUE(waitForStream());
    }

    // A wheel turn of `delta` eighths of a degree over the window.
    void wheel(int delta)
    {
        const QPoint at = window->rect().center();
        // Qt counts 120 for a notch of 15 degrees, so wheel(240) is two notches forward and
        // wheel(-240) two back. The event goes straight to the window and has been handled when
        // sendEvent returns.
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.get(), &event);
    }

    void clickRow(int id)
    {
        QTest::mouseClick(child<ClipListWidget>("cliplist")->row(id), Qt::LeftButton);
    }

    bool enabled(const char* name) { return child(name)->isEnabled(); }

    // Page 0 belongs to live, 1 to recording and 2 to replay.
    int page() { return child<QStackedWidget>("stackedButtons")->currentIndex(); }

    // Lets the recording run on by `frames` pictures.
    bool advance(FrameCount frames) { return waitForFrames(lastRecordedFrame + frames); }

    // Seeks the paused replay to `frame`.
    bool seek(FrameCount frame) { return rtsp().GoTo(frame) && currentFrame == frame; }

    // The buttons of the replay page, by whether the rules enable them now.
    void expectReplayButtons(bool clipSelected, bool clipDeletable, bool filePlays)
    {
        // The three conditions are independent. With the empty clip 20 selected while a file
        // plays, the flags are true, false, true: insert, split and trim are enabled, delete is
        // not, and the speed buttons are.
        for (const char* name : {"btnInsElem", "btnSplitElem", "btnTrimIn", "btnTrimOut"})
            EXPECT_EQ(enabled(name), clipSelected) << name;
        EXPECT_EQ(enabled("btnDelElem"), clipDeletable);
        for (const char* name : {"btnPause", "btnRev", "btnSlowRev", "btnSlow", "btnPlay",
                                 "btnLive"})
            EXPECT_EQ(enabled(name), filePlays) << name;
    }
};

TEST_F(CutterWindowKeys, KeysWheelRowsAndButtonsFollowTheState)
{
    {
        SCOPED_TRACE("live");
        EXPECT_EQ(page(), 0);
        key(Qt::Key_F8);
        EXPECT_TRUE(child("labelDebug")->isVisible());
        key(Qt::Key_F8);
        EXPECT_TRUE(child("labelDebug")->isHidden());
        // Keys of recording and replay do nothing while neither runs.
        for (Qt::Key k : {Qt::Key_Space, Qt::Key_Delete, Qt::Key_F3, Qt::Key_Insert, Qt::Key_Home,
                          Qt::Key_End, Qt::Key_Up, Qt::Key_Down, Qt::Key_F6, Qt::Key_F7,
                          Qt::Key_F2, Qt::Key_F9})
            key(k);
        wheel(240);
        EXPECT_EQ(openQuestion(window.get()), nullptr);
        EXPECT_EQ(clips().clip(1).trimIn, 0u);
        EXPECT_EQ(clips().undoSteps(), 0);
        EXPECT_FALSE(rtsp().IsFilePlaying());
        EXPECT_TRUE(rtsp().IsStreaming());
    }

    ASSERT_TRUE(recordFrames(5));
    {
        SCOPED_TRACE("recording");
        EXPECT_EQ(page(), 1);
        EXPECT_FALSE(enabled("btnStartRecording"));
        EXPECT_TRUE(enabled("btnStopRecording"));
        EXPECT_FALSE(enabled("btnUndo"));
        // Space cuts at the picture shown; Delete takes the cut back.
        key(Qt::Key_Space);
        // 0 stands for a point that is not set. The exact picture of the cut depends on how far
        // the recording has come, so the check is just for a value other than 0.
        EXPECT_NE(clips().clip(1).trimIn, 0u);
        EXPECT_TRUE(enabled("btnUndo"));
        key(Qt::Key_Delete);
        EXPECT_EQ(clips().clip(1).trimIn, 0u);
        EXPECT_FALSE(enabled("btnUndo"));
        // Two clips, each a few pictures long; START/STOP does what Space does.
        for (int cut = 0; cut < 4; ++cut) {
            // The four passes set the start and end of clip 1, then the start and end of clip 2.
            // Waiting for four more pictures before each cut keeps the points apart, as the strict
            // comparisons below need, and leaves room inside both clips for the later seeks to one
            // picture past the start.
            ASSERT_TRUE(advance(4));
            if (cut % 2)
                click("btnTrim");
            else
                key(Qt::Key_Space);
        }
        EXPECT_LT(clips().clip(1).trimIn, clips().clip(1).trimOut);
        EXPECT_LT(clips().clip(1).trimOut, clips().clip(2).trimIn);
        EXPECT_LT(clips().clip(2).trimIn, clips().clip(2).trimOut);
        // Clicking a row or the time line selects nothing; the row keeps no mark.
        clickRow(1);
        QTest::mouseDClick(child("timeline"), Qt::LeftButton);
        EXPECT_EQ(clips().selected(), 0);
        EXPECT_FALSE(child<ClipListWidget>("cliplist")->row(1)->isRowSelected());
        EXPECT_FALSE(rtsp().IsFilePlaying());
        ASSERT_TRUE(advance(5));
    }

    ASSERT_TRUE(stopRecording());
    // Copies, because the blocks below insert, delete and split clips and still compare with these
    // points.
    const Clip clip1 = clips().clip(1);
    const Clip clip2 = clips().clip(2);
    const FrameCount last = lastRecordedFrame;
    {
        SCOPED_TRACE("recorded, nothing selected");
        EXPECT_EQ(page(), 2);
        EXPECT_TRUE(enabled("btnStartRecording"));
        EXPECT_FALSE(enabled("btnStopRecording"));
        expectReplayButtons(false, false, false);
    }

    clickRow(1);
    ASSERT_TRUE(pumpUntil([&] { return rtsp().IsPlaying(); }));
    {
        SCOPED_TRACE("clip 1 replays");
        EXPECT_EQ(clips().selected(), 1);
        EXPECT_TRUE(child<ClipListWidget>("cliplist")->row(1)->isRowSelected());
        expectReplayButtons(true, true, true);
        EXPECT_TRUE(pumpUntil([&] { return child<QPushButton>("btnPause")->text() == "PAUSE"; }));
        // With a file playing, Space pauses instead of cutting. F6 then switches between playing
        // and paused, and F7 resumes from a pause.
        key(Qt::Key_Space);
        EXPECT_FALSE(rtsp().IsPlaying());
        EXPECT_TRUE(pumpUntil([&] { return child<QPushButton>("btnPause")->text() == "RESUME"; }));
        key(Qt::Key_F6);
        EXPECT_TRUE(rtsp().IsPlaying());
        key(Qt::Key_F6);
        EXPECT_FALSE(rtsp().IsPlaying());
        key(Qt::Key_F7);
        EXPECT_TRUE(rtsp().IsPlaying());
    }

    {
        SCOPED_TRACE("replay buttons");
        struct Speed {
            const char* button;
            const char* line;
        };
        for (const Speed& speed : {Speed{"btnRev", "Rtsp-Video set video speed: -1\r\n"},
                                   Speed{"btnSlowRev", "Rtsp-Video set video speed: -0.25\r\n"},
                                   Speed{"btnSlow", "Rtsp-Video set video speed: 0.25\r\n"}}) {
            // The mark limits the search to what this click logs, so an earlier line cannot match.
            const size_t mark = takenLog().size();
            click(speed.button);
            EXPECT_NE(takenLog().find(speed.line, mark), std::string::npos) << speed.button;
        }
        click("btnPause");
        EXPECT_FALSE(rtsp().IsPlaying());
        click("btnPlay");
        EXPECT_TRUE(rtsp().IsPlaying());
    }

    {
        SCOPED_TRACE("stepping");
        const FrameCount middle = last / 2;
        ASSERT_TRUE(seek(middle));
        struct Step {
            const char* name;
            std::function<void()> act;
            FrameCount expected;
        };
        // The steps form a chain, each starting from the picture the one before left. A turn
        // counts in whole notches: 60 moves nothing, 120 moves one picture, and -240 moves two,
        // from middle + 1 to middle - 1. At picture 1 and at the last one, even turns of three or
        // four notches change nothing.
        const std::vector<Step> steps = {
            {"Right", [&] { key(Qt::Key_Right); }, middle + 1},
            {"Left", [&] { key(Qt::Key_Left); }, middle},
            {"half a notch", [&] { wheel(60); }, middle},
            {"two half notches in one turn", [&] { wheel(120); }, middle + 1},
            {"two notches back", [&] { wheel(-240); }, middle - 1},
            {"to the first picture", [&] { seek(1); }, 1},
            {"Left stays on the first picture", [&] { key(Qt::Key_Left); }, 1},
            {"the wheel stays on it too", [&] { wheel(-360); }, 1},
            {"to the last picture", [&] { seek(last); }, last},
            {"Right stays on the last picture", [&] { key(Qt::Key_Right); }, last},
            {"the wheel stays on it too", [&] { wheel(480); }, last},
            {"no valid picture: Left does nothing",
             [&] {
                 // Written directly, and left in place for the wheel row that follows. A step
                 // calculated from it would leave a different number behind.
                 currentFrame = kInvalidFrame;
                 key(Qt::Key_Left);
             },
             kInvalidFrame},
            {"nor does the wheel", [&] { wheel(120); }, kInvalidFrame},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            EXPECT_EQ(currentFrame.load(), step.expected);
        }
    }

    {
        SCOPED_TRACE("selection keys");
        // The stepping block ended on an invalid picture, so the replay needs a real one again.
        ASSERT_TRUE(seek(clip1.trimIn));
        clips().setSelected(1);
        key(Qt::Key_Up);
        EXPECT_EQ(clips().selected(), 1);
        key(Qt::Key_Down);
        EXPECT_EQ(clips().selected(), 2);
        // Clip 2 is whole: selecting it replays it.
        EXPECT_TRUE(pumpUntil([&] { return rtsp().IsPlaying(); }));
        EXPECT_TRUE(child<ClipListWidget>("cliplist")->row(2)->isRowSelected());
        // Down has no clip to go to after 20, so the selection must stay there.
        clips().setSelected(20);
        key(Qt::Key_Down);
        EXPECT_EQ(clips().selected(), 20);
        // Clip 20 is empty: nothing to delete.
        window->onStatusChanged();
        expectReplayButtons(true, false, true);
    }

    {
        SCOPED_TRACE("insert, delete and undo");
        clips().setSelected(2);
        ASSERT_TRUE(seek(clip2.trimIn + 1));
        const FrameCount at = currentFrame;
        // Insert puts a clip without length into place 2, at the picture shown, and moves the old
        // clip 2 to place 3. The seek to one past the old start makes the two start points differ,
        // so the checks can tell the clips apart.
        key(Qt::Key_Insert);
        EXPECT_EQ(clips().clip(2).trimIn, at);
        EXPECT_EQ(clips().clip(2).trimOut, at);
        EXPECT_EQ(clips().clip(3).trimIn, clip2.trimIn);
        const int steps = clips().undoSteps();

        // Deleting asks first; Cancel and Escape keep the clip.
        for (Qt::Key k : {Qt::Key_Delete, Qt::Key_F3}) {
            Answer no(window.get(), Qt::Key_Escape);
            key(k);
            EXPECT_EQ(no.question(), "Do you want to delete this Clip?");
            EXPECT_EQ(clips().clip(2).trimIn, at);
        }
        {
            // Deleting closes the gap: the clip that the insert moved to place 3 returns to place
            // 2 with both its points, and the deletion adds one undo step.
            Answer yes(window.get(), "button_yes");
            key(Qt::Key_Delete);
            EXPECT_TRUE(yes.answered());
            EXPECT_EQ(clips().clip(2).trimIn, clip2.trimIn);
            EXPECT_EQ(clips().clip(2).trimOut, clip2.trimOut);
            EXPECT_EQ(clips().undoSteps(), steps + 1);
        }
        EXPECT_TRUE(enabled("btnUndo_2"));
        click("btnUndo_2");
        EXPECT_EQ(clips().clip(2).trimIn, at);
        EXPECT_EQ(clips().undoSteps(), steps);

        // SPLIT ELEM ends clip 1 at the picture shown and starts the next there.
        window->clipSelected(1);
        // One past the start lies inside the clip. For a clip from 10 to 14 with picture 11 shown,
        // the split leaves 10 to 11 as clip 1 and makes 11 to 14 clip 2.
        ASSERT_TRUE(seek(clip1.trimIn + 1));
        const FrameCount split = currentFrame;
        click("btnSplitElem");
        EXPECT_EQ(clips().clip(1).trimOut, split);
        EXPECT_EQ(clips().clip(2).trimIn, split);
        EXPECT_EQ(clips().clip(2).trimOut, clip1.trimOut);
    }

    {
        SCOPED_TRACE("back to live");
        key(Qt::Key_L);
        EXPECT_FALSE(rtsp().IsFilePlaying());
        EXPECT_EQ(clips().selected(), 0);
        EXPECT_TRUE(pumpUntil([&] { return rtsp().IsStreaming(); }));
        const int steps = clips().undoSteps();
        // Going live cleared the selection, so Delete must not even ask, and the unchanged undo
        // count shows that no clip was edited.
        key(Qt::Key_Delete);
        EXPECT_EQ(openQuestion(window.get()), nullptr);
        EXPECT_EQ(clips().undoSteps(), steps);
        // The replay page stays up although the live picture is back, since the recording can
        // still be replayed.
        EXPECT_EQ(page(), 2);
        // A clip can still be played from the list.
        window->clipPlay(1);
        EXPECT_TRUE(rtsp().IsFilePlaying());
    }
}

} // namespace
