/*
 * Keeps the announced names; participants must follow the event, category and segment, since each
 * of those clears the list.
 */
#include "corvane/EventData.h"

EventData::EventData(QObject* parent) : QObject(parent) {}

void EventData::onEventName(QString name)
{
    m_eventName = name.trimmed();
    m_participants.clear();
}

void EventData::onCategoryName(QString name)
{
    m_categoryName = name.trimmed();
    m_participants.clear();
}

void EventData::onSegmentName(QString name)
{
    m_segmentName = name.trimmed();
    m_participants.clear();
}

void EventData::onParticipant(int nr, QString name)
{
    if (nr < 1)
        return;
    // Numbers may arrive in any order: 5 on an empty list first makes five empty entries.
    while (m_participants.size() < nr)
        m_participants.append(QString());
    QString s = name.trimmed();
    int pair = 0;
    // Each pass drops one blank of a pair, so three blanks take two passes.
    while ((pair = s.indexOf("  ")) >= 0)
        s.remove(pair, 1);
    m_participants[nr - 1] = s;
}

QString EventData::participantName(int nr) const
{
    if (nr >= 1 && nr <= m_participants.size() && !m_participants[nr - 1].isEmpty())
        return m_participants[nr - 1];
    return QString("Competitor %1").arg(nr <= 0 ? 1 : nr, 2, 10, QChar('0'));
}
