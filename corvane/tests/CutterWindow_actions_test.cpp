// The main window's trims against an expert station, its questions, and its legal notices.

#include "corvane/CutterWindow.h"

#include "corvane/AboutWidget.h"
#include "corvane/QuestionWidget.h"
#include "corvane/tests/cutterWindowFixture.h"
#include "corvane/tests/expertPeer.h"
#include "tests/support/loopbackPeer.h"

#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using corvanetest::Answer;
using corvanetest::CutterWindowTest;
using corvanetest::ExpertPeer;
using corvanetest::openQuestion;
using corvanetest::pumpUntil;
using corvanetest::WhileWaiting;

namespace {

// Drives the window through its buttons and keys while a peer inside the test plays the expert
// station, then compares the messages, log lines and clip points that result. Messages travel
// between the bytes 0x02 and 0x03; framed builds them and messages takes them apart. A test notes
// how much the peer has received, acts, and looks at what came after that mark. A question holds
// up the call that opens it, so whatever answers it has to be set up before the click or key. The
// quit and notices tests use an unused port and leave the peer unconnected.
QByteArray framed(const QString& text)
{
    return '\x02' + text.toLatin1() + '\x03';
}

// The framed messages in `bytes`, in order.
std::vector<std::string> messages(const QByteArray& bytes)
{
    // Splitting at the end byte leaves one part per message, and the search for the start byte
    // drops whatever stands before it. With XS and YR00 both framed, the split gives three parts;
    // the last is empty and is skipped.
    std::vector<std::string> out;
    for (const QByteArray& part : bytes.split('\x03')) {
        const int start = part.indexOf('\x02');
        if (start >= 0)
            out.push_back(part.mid(start + 1).toStdString());
    }
    return out;
}

class CutterWindowActions : public CutterWindowTest {
protected:
    // A recording made with the expert station echoing every message.
    void recordWithExpert()
    {
        // The settings must be written before startWindow, because they hold the peer's port. The
        // echo goes on once the connection stands and before recording begins. A failed assertion
        // leaves just this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        writeCutterSettings(expert.port());
        writeStreamSettings();
        startWindow();
        ASSERT_TRUE(expert.waitForCutter());
        expert.setEcho(ExpertPeer::Echo::Framed);
        ASSERT_TRUE(recordFrames(40));
    }

    // Everything the window sent to the expert station from `mark` up to a request of the
    // test's own, which follows it on the same connection.
    std::vector<std::string> sentSince(int mark)
    {
        // The request acts as an end marker: the connection keeps order, so once YR00 has arrived,
        // everything sent before it has too. An empty result therefore proves that nothing was
        // sent, without waiting for a timeout.
        window->expertLink().sendInitialRequest();
        EXPECT_TRUE(pumpUntil([&] { return expert.received().indexOf(framed("YR00"), mark) >= 0; }));
        std::vector<std::string> sent = messages(expert.received().mid(mark));
        if (!sent.empty() && sent.back() == "YR00")
            sent.pop_back();
        return sent;
    }

    ExpertPeer expert;
};

TEST_F(CutterWindowActions, TrimInAndTrimOutSendPointsAndReplayOnlyAWholeClip)
{
    ASSERT_NO_FATAL_FAILURE(recordWithExpert());
    ASSERT_TRUE(stopRecording());
    // The echo lasts until the stop is done. Switched off from here on, it keeps the trims below
    // from coming back, which the check for unchanged clip points relies on.
    expert.setEcho(ExpertPeer::Echo::None);
    // The station counts at the cutter's rate: the points it sets arrive as they are.
    ASSERT_TRUE(expert.write(
        framed("XN" + QString::number(currentFps.load(), 'g', QLocale::FloatingPointShortest))));

    struct Row {
        const char* name;
        FrameCount in;
        FrameCount out;
        FrameCount current;
        // A button of the replay page, or a key that does the same while a file plays.
        const char* how;
        std::vector<std::string> sent;
        bool replays;
    };
    const auto t = [](FrameCount f) { return frameToTime(f).toStdString(); };
    // For a trim in, the picture shown is compared with the end: 25 lies past 20, so XO0225 goes
    // out and XT02 carries 10 and 25; 15 lies before it, so XI0215 goes out and XT02 carries 15
    // and 20. An end of 0 means no end, and XT02 then carries one time. A clip from 20 to 20 has
    // no length and is not replayed.
    const std::vector<Row> rows = {
        {"trim in past the end moves the end", 10, 20, 25, "btnTrimIn",
         {"XO0225", "XT02" + t(10) + t(25)}, true},
        {"trim in inside the clip moves the start", 10, 20, 15, "Home",
         {"XI0215", "XT02" + t(15) + t(20)}, true},
        {"trim in of a clip without an end", 10, 0, 5, "F4",
         {"XI025", "XT02" + t(5)}, false},
        {"trim in on the end itself moves the start", 10, 20, 20, "btnTrimIn",
         {"XI0220", "XT02" + t(20) + t(20)}, false},
        {"trim out", 10, 20, 15, "btnTrimOut", {"XO0215", "XT02" + t(10) + t(15)}, true},
        {"trim out past the end", 10, 20, 30, "End",
         {"XO0230", "XT02" + t(10) + t(30)}, true},
        {"trim out before the start does nothing", 10, 20, 5, "F5", {}, false},
    };
    const std::map<std::string, Qt::Key> trimKeys = {
        {"Home", Qt::Key_Home}, {"F4", Qt::Key_F4}, {"End", Qt::Key_End}, {"F5", Qt::Key_F5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both points are sent even when one is 0, since XO020 is what clears the end left by an
        // earlier row.
        ASSERT_TRUE(expert.write(framed(QString("XI02%1").arg(row.in)) +
                                 framed(QString("XO02%1").arg(row.out))));
        ASSERT_TRUE(pumpUntil([&] {
            return clips().clip(2).trimIn == row.in && clips().clip(2).trimOut == row.out;
        }));
        // Selecting comes before seeking, because selecting a whole clip starts its replay, which
        // would move on from the picture the row needs.
        window->clipSelected(2);
        ASSERT_TRUE(rtsp().GoTo(row.current));
        ASSERT_EQ(currentFrame.load(), row.current);

        // Both marks are taken after the selection, so that what it sent or logged is not counted
        // as the trim's.
        const int mark = expert.received().size();
        const size_t logMark = takenLog().size();
        const auto trimKey = trimKeys.find(row.how);
        if (trimKey != trimKeys.end())
            key(trimKey->second);
        else
            click(row.how);
        EXPECT_EQ(sentSince(mark), row.sent);
        const std::string log = takenLog().substr(logMark);
        EXPECT_EQ(log.find("Rtsp-Video file is playing sequence") != std::string::npos,
                  row.replays)
            << log;
        // The clip itself changes only when the station sends the point back.
        EXPECT_EQ(clips().clip(2).trimIn, row.in);
        EXPECT_EQ(clips().clip(2).trimOut, row.out);
    }

    // Without a selected clip neither does anything: not the buttons, which are disabled then,
    // nor the keys.
    window->clipSelected(0);
    EXPECT_FALSE(child("btnTrimIn")->isEnabled());
    EXPECT_FALSE(child("btnTrimOut")->isEnabled());
    // The file must still be open here: with none playing, the keys would prove nothing about the
    // missing selection.
    ASSERT_TRUE(rtsp().IsFilePlaying());
    const int mark = expert.received().size();
    key(Qt::Key_Home);
    key(Qt::Key_End);
    EXPECT_TRUE(sentSince(mark).empty());
}

TEST_F(CutterWindowActions, StopQuestionLetsTheExpertStationStopFirst)
{
    ASSERT_NO_FATAL_FAILURE(recordWithExpert());
    expert.setEcho(ExpertPeer::Echo::None);
    {
        SCOPED_TRACE("cancelled");
        const int mark = expert.received().size();
        Answer no(window.get(), "button_no");
        click("btnStopRecording");
        EXPECT_EQ(no.question(), "Do you want to stop Recording?");
        EXPECT_TRUE(rtsp().IsRecording());
        EXPECT_EQ(child<QStackedWidget>("stackedButtons")->currentIndex(), 1);
        EXPECT_FALSE(expert.received().mid(mark).contains(framed("XS")));
    }

    // The station stops the recording while the question is open; the operator's yes then
    // only tells the station once more.
    bool stoppedWhileOpen = false;
    qint64 recordedSize = -1;
    const QString h264 = QString(clips().metaDataPath()).replace(".csv", ".h264");
    int step = 0;
    const int mark = expert.received().size();
    // Called repeatedly while the click below waits: false asks for another call, true ends the
    // script. The first call that finds the question sends XS, later ones wait until recording has
    // stopped, and the last measures the file before it answers yes.
    WhileWaiting script([&] {
        QuestionWidget* question = openQuestion(window.get());
        if (!question)
            return false;
        if (step == 0) {
            ++step;
            expert.write(framed("XS"));
            return false;
        }
        if (rtsp().IsRecording())
            return false;
        stoppedWhileOpen = openQuestion(window.get()) != nullptr;
        recordedSize = QFileInfo(h264).size();
        corvanetest::pressKey(QWidget::keyboardGrabber(), Qt::Key_Return);
        return true;
    });
    click("btnStopRecording");
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(stoppedWhileOpen);
    EXPECT_TRUE(rtsp().IsRecorded());
    // The client's state change reaches the window queued; the answer may have come first.
    EXPECT_TRUE(pumpUntil(
        [&] { return child<QStackedWidget>("stackedButtons")->currentIndex() == 2; }))
        << "the replay page";
    EXPECT_GT(recordedSize, 0);
    // The unchanged size shows that the late yes added nothing to the finished recording.
    EXPECT_EQ(QFileInfo(h264).size(), recordedSize);
    ASSERT_TRUE(expert.waitForReceived(framed("XS")));
    // The operator's yes sends this one XS; the station's own XS is not sent back to it.
    EXPECT_EQ(expert.received().mid(mark).count(framed("XS")), 1);
}

TEST_F(CutterWindowActions, QuitQuestionKeepsTheWindowAndTheRecordingUnlessAnsweredYes)
{
    writeCutterSettings(vtest::unusedPort());
    writeStreamSettings();
    startWindow();
    ASSERT_TRUE(recordFrames(2));

    struct Row {
        const char* name;
        std::function<void()> ask;
        Qt::Key key;
        // Null means that the question is answered with the key; otherwise the key is not used.
        const char* button;
    };
    const Row rows[] = {
        {"QUIT, then Cancel", [&] { click("btnExit"); }, Qt::Key_unknown, "button_no"},
        {"Escape, then N", [&] { key(Qt::Key_Escape); }, Qt::Key_N, nullptr},
        {"the window system, then Escape", [&] { window->close(); }, Qt::Key_Escape, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<Answer> answer =
            row.button ? std::make_unique<Answer>(window.get(), row.button)
                       : std::make_unique<Answer>(window.get(), row.key);
        row.ask();
        EXPECT_TRUE(answer->answered());
        EXPECT_EQ(answer->question(), "Do you want to quit the Program?");
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(rtsp().IsRecording());
        // The question takes the keyboard while it is open and has to give it back, or the
        // operator's keys would no longer reach the window.
        EXPECT_EQ(QWidget::keyboardGrabber(), window.get());
    }
    // The recording goes on.
    EXPECT_TRUE(waitForFrames(lastRecordedFrame + 5));
}

TEST_F(CutterWindowActions, QuitAnsweredYesEndsTheProgramLoop)
{
    struct Row {
        const char* name;
        Qt::Key key;
        const char* button;
    };
    const Row rows[] = {
        {"Y", Qt::Key_Y, nullptr},
        {"Return", Qt::Key_Return, nullptr},
        {"Quit!", Qt::Key_unknown, "button_yes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeCutterSettings(vtest::unusedPort());
        startWindow();
        const std::unique_ptr<Answer> answer =
            row.button ? std::make_unique<Answer>(window.get(), row.button)
                       : std::make_unique<Answer>(window.get(), row.key);
        bool gaveUp = false;
        // Posted so that it runs inside exec, because a quit requested before the loop starts has
        // no effect.
        QTimer::singleShot(0, window.get(), [&] { key(Qt::Key_Escape); });
        // Ends the loop after 60 seconds if the answer does not, so that a failure shows in gaveUp
        // instead of hanging the test.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&] {
            gaveUp = true;
            QCoreApplication::quit();
        });
        safety.start(60000);
        QApplication::exec();
        EXPECT_FALSE(gaveUp);
        EXPECT_TRUE(answer->answered());
        EXPECT_FALSE(window->isVisible());
        window.reset();
    }
}

TEST_F(CutterWindowActions, NoticesOpenFromTheAboutLinkAndHoldEveryKey)
{
    writeCutterSettings(vtest::unusedPort());
    startWindow();
    bool shown = false;
    WhileWaiting script([&] {
        auto* about = window->findChild<AboutWidget*>();
        if (!about || !about->isVisible())
            return false;
        shown = about->geometry() == window->rect();
        // Keys of the window reach the notices and do nothing there.
        for (Qt::Key k : {Qt::Key_F8, Qt::Key_Space, Qt::Key_D, Qt::Key_Delete})
            corvanetest::pressKey(QWidget::keyboardGrabber(), k);
        QTest::mouseClick(about->findChild<QPushButton*>("buttonOk"), Qt::LeftButton);
        return true;
    });
    emit child<QTextBrowser>("textAbout")->anchorClicked(QUrl("about"));
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(shown);
    EXPECT_EQ(window->findChild<AboutWidget*>(), nullptr);
    // F8 pressed in the window itself would show this label, so its staying hidden proves that the
    // notices kept the key.
    EXPECT_TRUE(child("labelDebug")->isHidden());
    EXPECT_EQ(QWidget::keyboardGrabber(), window.get());
}

} // namespace
