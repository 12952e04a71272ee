#pragma once

// Every signal of one expert link as a line of text, in the order of emission ("log 2
// Received: XR", "startRecord", "setTrimIn 3 120"). All are taken directly, on the link's
// thread, so a message looped back while sending shows inside the send.

#include <QObject>
#include <QStringList>

class ExpertConnection;

namespace corvanetest {

class LinkRecorder : public QObject {
public:
    explicit LinkRecorder(ExpertConnection& link);

    const QStringList& events() const { return m_events; }
    // The events without the log lines.
    QStringList signalsOnly() const;
    // The texts of the log lines of that level.
    QStringList logs(int level) const;
    int count(const QString& event) const { return m_events.count(event); }
    void clear() { m_events.clear(); }

private:
    QStringList m_events;
};

} // namespace corvanetest
