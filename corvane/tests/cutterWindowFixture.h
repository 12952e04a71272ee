#pragma once

// A main window of the cutter in the test's working directory, with its settings files, the
// program's look, the tests' RTSP server (one per test program, started on first use) and helpers
// that answer the questions the window asks while it waits for them.

#include "corvane/CutterWindow.h"
#include "corvane/tests/corvaneTestSupport.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class QuestionWidget;

namespace corvanetest {

// The RTSP stream of key pictures only, so a recording may begin anywhere and be replayed from
// its first picture; empty when the tests' server did not come up.
QString intraStreamUrl();

// The question open over `window` (a child of it); null when none is.
QuestionWidget* openQuestion(QWidget* window);
// The question's text, or empty.
QString questionText(QuestionWidget* question);

// While the window waits in one of its own slots, the test can act only from the event loop:
// `step` runs every 10 ms on the GUI thread until it returns true.
class WhileWaiting : public QObject {
public:
    explicit WhileWaiting(std::function<bool()> step);
    bool done() const { return finished; }

private:
    QTimer timer;
    std::function<bool()> step;
    bool finished = false;
};

// Answers the next question opening over `window` with `key`, and keeps its text.
class Answer {
public:
    Answer(QWidget* window, Qt::Key key);
    // Or clicks its button of that name ("button_yes", "button_no").
    Answer(QWidget* window, const char* button);
    const QString& question() const { return asked; }
    bool answered() const { return script.done(); }

private:
    QString asked;
    WhileWaiting script;
};

// The program's style, palette and application font for one test, and back when it goes.
class LookGuard {
public:
    LookGuard();
    ~LookGuard();
    LookGuard(const LookGuard&) = delete;
    LookGuard& operator=(const LookGuard&) = delete;

private:
    QFont font;
    QPalette palette;
    QString style;
};

class CutterWindowTest : public testing::Test {
protected:
    // "dvcutter.ini": a normal window, the expert station on 127.0.0.1 at `expertPort`, and
    // `more` lines of its own.
    static void writeCutterSettings(quint16 expertPort, const std::string& more = {});
    // "rtsp.ini": the stream of the tests' RTSP server.
    static void writeStreamSettings(const std::string& more = {});

    void startWindow();
    template <typename T = QWidget>
    T* child(const char* name) const
    {
        return window->findChild<T*>(name);
    }
    RtspClient& rtsp() { return window->rtspClient(); }
    ClipList& clips() { return window->clips(); }
    // Everything the command log holds.
    std::string commandLog() const;
    // The same, once the window has taken every message posted to it before.
    std::string takenLog();

    // The stream is up and its frame rate measured.
    bool waitForStream();
    // START RECORDING until the recording holds at least `frames` pictures.
    bool recordFrames(FrameCount frames);
    // Waits until the recording holds at least `frames` pictures, and its index lists them.
    bool waitForFrames(FrameCount frames);
    // STOP RECORDING, answered yes; true when the recording has stopped.
    bool stopRecording();
    void click(const char* name);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    FrameCounterGuard counters;
    LookGuard look;
    std::unique_ptr<CutterWindow> window;
};

} // namespace corvanetest
