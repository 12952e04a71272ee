/*
 * Puts a cutter window in front of a live RTSP stream and works it through its own buttons and
 * keys. A test writes the settings files, then calls startWindow; the helpers that reach through
 * the window pointer do not check it. Waits pump Qt's events until a condition holds and report
 * the outcome as a bool. Questions are answered from a timer, because the click that opens one may
 * not return before the answer.
 */
#include "corvane/tests/cutterWindowFixture.h"

#include "corvane/CutterLook.h"
#include "corvane/QuestionWidget.h"
#include "corvane/RecordingFiles.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

namespace corvanetest {

QString intraStreamUrl()
{
    // One server for the whole test program: it takes seconds to come up under the sanitizers.
    static vtest::RtspTestServer server;
    // Started once: after a failure later calls do not try again, they return the empty string
    // too.
    static const bool started = server.start();
    return started ? QString::fromStdString(server.url("intra")) : QString();
}

QuestionWidget* openQuestion(QWidget* window)
{
    for (QuestionWidget* question : window->findChildren<QuestionWidget*>()) {
        if (question->isVisible())
            return question;
    }
    return nullptr;
}

QString questionText(QuestionWidget* question)
{
    const QLabel* label = question ? question->findChild<QLabel*>("label") : nullptr;
    return label ? label->text() : QString();
}

WhileWaiting::WhileWaiting(std::function<bool()> step) : step(std::move(step))
{
    connect(&timer, &QTimer::timeout, this, [this] {
        // `this->step` is the member; the constructor's parameter of the same name has been moved
        // from.
        if (!finished && this->step()) {
            finished = true;
            timer.stop();
        }
    });
    timer.start(10);
}

Answer::Answer(QWidget* window, Qt::Key key)
    : script([this, window, key] {
          QuestionWidget* question = openQuestion(window);
          if (!question)
              return false;
          // Read before the key is sent, since the answer may close the question.
          asked = questionText(question);
          QTest::keyClick(QWidget::keyboardGrabber(), key);
          return true;
      })
{
}

Answer::Answer(QWidget* window, const char* button)
    : script([this, window, button] {
          QuestionWidget* question = openQuestion(window);
          if (!question)
              return false;
          asked = questionText(question);
          QTest::mouseClick(question->findChild<QPushButton*>(button), Qt::LeftButton);
          return true;
      })
{
}

// The initialisers save the look before the body replaces it. The style is kept by name because
// QApplication deletes its old style object when another is set.
LookGuard::LookGuard()
    : font(QApplication::font()), palette(QApplication::palette()),
      style(QApplication::style()->objectName())
{
    applyCutterLook();
}

LookGuard::~LookGuard()
{
    // The style goes first, so that the saved palette and font have the last word over what it
    // brings.
    QApplication::setStyle(style);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}

void CutterWindowTest::writeCutterSettings(quint16 expertPort, const std::string& more)
{
    // `more` follows the port line, so keys in it without a section header of their own fall under
    // [zav].
    const std::string settings = "[gui]\nfullscreen=false\n[zav]\nip=127.0.0.1\nport=" +
                                 std::to_string(expertPort) + "\n" + more;
    ASSERT_TRUE(vtest::writeFile("dvcutter.ini", settings));
}

void CutterWindowTest::writeStreamSettings(const std::string& more)
{
    const QString url = intraStreamUrl();
    ASSERT_FALSE(url.isEmpty()) << "the test RTSP server did not come up";
    ASSERT_TRUE(vtest::writeFile("rtsp.ini", "[rtsp]\nstream1=" + url.toStdString() + "\n" + more));
}

void CutterWindowTest::startWindow()
{
    window = std::make_unique<CutterWindow>();
}

std::string CutterWindowTest::commandLog() const
{
    return vtest::readFile(window->commandLog().fileName().toStdString());
}

std::string CutterWindowTest::takenLog()
{
    bool taken = false;
    // Events of equal priority posted to one receiver arrive in posting order, so when this call
    // runs, the window has handled those queued before it.
    QMetaObject::invokeMethod(window.get(), [&] { taken = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(pumpUntil([&] { return taken; }));
    return commandLog();
}

bool CutterWindowTest::waitForStream()
{
    // Past the frame-rate measurement: points echoed later keep their frame numbers.
    return pumpUntil([this] { return rtsp().IsStreaming() && currentFrame > 40; });
}

// The recording's path is taken once, on entry, so the recording must have begun by then;
// recordFrames waits for IsRecording first.
bool CutterWindowTest::waitForFrames(FrameCount frames)
{
    // The library's decoder may pass the recording's start behind the stream: until then the
    // pictures counted carry the stream's numbers from before it. The recording's index lists
    // only its own.
    QString recording = clips().metaDataPath();
    recording.chop(4); // ".csv"
    return pumpUntil([frames, recording] {
        return lastRecordedFrame >= frames && RecordingFiles::indexedFrames(recording) >= frames;
    });
}

bool CutterWindowTest::recordFrames(FrameCount frames)
{
    if (!waitForStream())
        return false;
    click("btnStartRecording");
    return pumpUntil([this] { return rtsp().IsRecording(); }) && waitForFrames(frames);
}

bool CutterWindowTest::stopRecording()
{
    // Made before the click: its timer must already be running when the window starts waiting for
    // the answer. If no question opens, answered() stays false and so does the result.
    Answer yes(window.get(), Qt::Key_Y);
    click("btnStopRecording");
    return yes.answered() && pumpUntil([this] { return rtsp().IsRecorded(); });
}

void CutterWindowTest::click(const char* name)
{
    QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
}

void CutterWindowTest::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // To whoever holds the keyboard, as the window system would send it.
    QWidget* target = QWidget::keyboardGrabber();
    QTest::keyClick(target ? target : window.get(), key, modifiers);
}

} // namespace corvanetest
