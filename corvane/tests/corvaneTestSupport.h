#pragma once

// Fixtures shared by the cutter's tests: waits that keep Qt's event loop running, a clock the
// test advances, the process-wide picture counters put back, and a record of what the RTSP client
// said.

#include "corvane/FrameCount.h"
#include "corvane/MonotonicClock.h"

#include <QObject>
#include <Qt>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <mutex>
#include <vector>

class QWidget;
class RtspClient;

// GoogleTest shows texts and lists of texts as text.
void PrintTo(const QString& text, std::ostream* out);

namespace corvanetest {

// Waits for `condition` while Qt's events are processed; true when it held in time.
bool pumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::milliseconds(30000));
// Processes the events that are due now.
void pump();

class ManualClock final : public MonotonicClock {
public:
    qint64 milliseconds() const override { return now; }
    void advance(qint64 ms) { now += ms; }

private:
    std::atomic<qint64> now{5000};
};

// Puts the process-wide counters to their values at program start, and back when it goes.
class FrameCounterGuard {
public:
    FrameCounterGuard() { reset(); }
    ~FrameCounterGuard() { reset(); }
    FrameCounterGuard(const FrameCounterGuard&) = delete;
    FrameCounterGuard& operator=(const FrameCounterGuard&) = delete;

private:
    static void reset();
};

struct Message {
    int level;
    QString text;
    bool operator==(const Message& other) const
    {
        return level == other.level && text == other.text;
    }
};
void PrintTo(const Message& message, std::ostream* out);

// Every signal of one client, taken on the GUI thread through queued connections, as the main
// window takes them.
class ClientSignals : public QObject {
public:
    explicit ClientSignals(RtspClient& client);

    std::vector<Message> messages() const { return m_messages; }
    // The messages after the first `from`.
    std::vector<Message> messagesFrom(size_t from) const;
    bool hasMessage(const QString& text) const;
    QStringList times() const { return m_times; }

    int frames = 0;
    int connected = 0;
    int disconnected = 0;
    int stateChanges = 0;
    int statusChanges = 0;
    int counterChanges = 0;
    int droppedFrames = 0;
    QStringList warningCounters;

private:
    std::vector<Message> m_messages;
    QStringList m_times;
};

} // namespace corvanetest

namespace corvanetest {

// A key press and release sent to `widget` as the window system would deliver them; also for
// keys Qt Test cannot type (the keyboard's Yes and No keys).
void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace corvanetest
