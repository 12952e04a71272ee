#pragma once

// What the expert station has told the cutter about the competition: the names of the event,
// the category and the segment, and the participants' names by start number. The expert link
// feeds it; the main window names each recording's folder and file from it.
//
// Lives on the GUI thread.

#include <QObject>
#include <QString>
#include <QStringList>

class EventData : public QObject {
    Q_OBJECT

public:
    explicit EventData(QObject* parent = nullptr);

    // The stored name of start number `nr`, or "Competitor %1" with the number in at least two
    // digits (1 for numbers of 0 and below) when there is none.
    QString participantName(int nr) const;

    const QString& eventName() const { return m_eventName; }
    const QString& categoryName() const { return m_categoryName; }
    const QString& segmentName() const { return m_segmentName; }
    // Index k holds start number k + 1; numbers never announced hold empty names.
    const QStringList& participants() const { return m_participants; }

public slots:
    // A new event, category or segment also forgets the participants: their names always belong
    // to the segment announced last.
    void onEventName(QString name);
    void onCategoryName(QString name);
    void onSegmentName(QString name);
    // Start numbers of 0 and below are not stored. The name is trimmed and each run of blanks
    // becomes one, so a name the sender padded to its field width and followed by the nation
    // reads "name nation".
    void onParticipant(int nr, QString name);

private:
    QString m_eventName;
    QString m_categoryName;
    QString m_segmentName;
    QStringList m_participants;
};
