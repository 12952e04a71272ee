/*
 * Turns the signals of an expert link into lines of text, so that a test can compare both their
 * content and their order. The constructor makes the connections; from then on each signal appends
 * one line to a single list, which the query methods filter without changing it.
 */
#include "corvane/tests/linkRecorder.h"

#include "corvane/ExpertConnection.h"

namespace corvanetest {

LinkRecorder::LinkRecorder(ExpertConnection& link)
{
    using L = ExpertConnection;
    // The slots below capture `note` by value, so it outlives the constructor. It holds `this`,
    // which is also the connections' context: they end with the recorder.
    auto note = [this](const QString& event) { m_events << event; };
    connect(&link, &L::signalEventName, this, [=](const QString& n) { note("event " + n); });
    connect(&link, &L::signalCategoryName, this,
            [=](const QString& n) { note("category " + n); });
    connect(&link, &L::signalSegmentName, this, [=](const QString& n) { note("segment " + n); });
    connect(&link, &L::signalAddParticipant, this, [=](int id, const QString& n) {
        // The name is filled in last, so a "%1" inside it stays as it is.
        note(QString("participant %1 %2").arg(id).arg(n));
    });
    connect(&link, &L::changedElementName, this, [=](int id, const QString& n) {
        note(QString("element %1 %2").arg(id).arg(n));
    });
    connect(&link, &L::changedUnderReview, this, [=](int id, bool review) {
        note(QString("review %1 %2").arg(id).arg(review ? "on" : "off"));
    });
    connect(&link, &L::changedParticipant, this,
            [=](int id) { note(QString("changedParticipant %1").arg(id)); });
    connect(&link, &L::signalLogMessage, this,
            [=](int t, const QString& msg) { note(QString("log %1 %2").arg(t).arg(msg)); });
    connect(&link, &L::signalConnected, this,
            [=](bool up) { note(up ? "connected" : "disconnected"); });
    connect(&link, &L::signalInitialConnect, this, [=] { note("initialConnect"); });
    connect(&link, &L::startRecord, this, [=] { note("startRecord"); });
    connect(&link, &L::stopRecord, this, [=] { note("stopRecord"); });
    connect(&link, &L::setTrimIn, this,
            [=](int c, FrameCount f) { note(QString("setTrimIn %1 %2").arg(c).arg(f)); });
    connect(&link, &L::setTrimOut, this,
            [=](int c, FrameCount f) { note(QString("setTrimOut %1 %2").arg(c).arg(f)); });
    connect(&link, &L::sendProxy, this, [=] { note("sendProxy"); });
}

QStringList LinkRecorder::signalsOnly() const
{
    QStringList result;
    for (const QString& event : m_events) {
        if (!event.startsWith("log "))
            result << event;
    }
    return result;
}

QStringList LinkRecorder::logs(int level) const
{
    // The space after the number keeps level 1 from matching "log 12 ...". For level 2 the prefix
    // is six characters long, and "log 2 Received: XR" yields "Received: XR".
    const QString prefix = QString("log %1 ").arg(level);
    QStringList result;
    for (const QString& event : m_events) {
        if (event.startsWith(prefix))
            result << event.mid(prefix.size());
    }
    return result;
}

} // namespace corvanetest
