// The reader of the cutter link: the byte stream cut into messages, each turned into a signal.

#include "corvane/ExpertConnection.h"

#include <QDebug>
#include <QLocale>

namespace {

constexpr unsigned char STX = 0x02;
constexpr unsigned char ETX = 0x03;
constexpr unsigned char LF = 0x0A;

// A number from fixed positions: blanks around it are allowed, anything else makes it 0.
int number(const QString& m, int from, int count = -1)
{
    return m.mid(from, count).toInt();
}

} // namespace

void ExpertConnection::onData()
{
    parseData(readAll());
}

void ExpertConnection::parseData(QByteArray byNewData)
{
    for (const char signedByte : byNewData) {
        const auto byte = static_cast<unsigned char>(signedByte);
        if (byte == STX) {
            // Also drops what a lost connection cut off.
            receiveBuffer.clear();
            dropping = false;
        } else if (byte == ETX || byte == LF) {
            if (dropping) {
                dropping = false;
                continue;
            }
            if (receiveBuffer.isEmpty())
                continue;
            const QString message = QString::fromUtf8(receiveBuffer);
            receiveBuffer.clear();
            handleMessage(message);
        } else if (byte >= 0x20 && byte <= 0x7F) {
            if (dropping)
                continue;
            if (receiveBuffer.size() >= kMaxMessage) {
                // A peer without message ends cannot make the cutter hold more: the message
                // goes, up to its end, and is logged once.
                receiveBuffer.clear();
                dropping = true;
                emit signalLogMessage(
                    LevelReceived,
                    QString("Message longer than %1 bytes dropped").arg(kMaxMessage));
                continue;
            }
            receiveBuffer.append(signedByte);
        }
        // Every other byte is dropped: CR, the other control characters, and everything from
        // 0x80 up, so names arrive without their letters beyond ASCII.
    }
}

void ExpertConnection::handleMessage(const QString& m)
{
    qDebug().noquote() << "----Message: " + m;
    emit signalLogMessage(LevelReceived, "Received: " + m);
    const int n = m.size();
    switch (m.at(0).toLatin1()) {
    case 'N':
        emit signalEventName(m.mid(2));
        break;
    case 'C':
        emit signalCategoryName(m.mid(4));
        break;
    case 'T':
        emit signalSegmentName(m.mid(2));
        break;
    case 'P':
        if (n <= 1)
            break;
        if (m.at(1) == 'C') {
            const int p = number(m, 2, 2);
            // The number survives reconnections: the same "PC" again changes nothing.
            if (p == currentParticipant)
                break;
            currentParticipant = p;
            emit changedParticipant(p);
            emit signalLogMessage(LevelReceived, "New Skater registered");
        } else {
            emit signalAddParticipant(number(m, 1, 2), m.mid(3));
        }
        break;
    case 'E':
        if (n > 2) {
            const int id = static_cast<int>(m.mid(1, 2).toUInt());
            const QString name = m.mid(3);
            emit changedElementName(id, name);
            emit signalLogMessage(LevelReceived,
                                  QString("Element %1 with %2 stored").arg(id).arg(name));
        }
        break;
    case 'R':
        if (n > 3) {
            const int id = static_cast<int>(m.mid(1, 2).toUInt());
            const bool review = m.mid(3).startsWith('1');
            emit changedUnderReview(id, review);
            emit signalLogMessage(LevelReceived, QString("Element %1 %2 review")
                                                     .arg(id)
                                                     .arg(review ? "under" : "removed from"));
        }
        break;
    case 'X':
        handleX(m);
        break;
    default:
        // "YR", "QR", "Z" and every other code: the traces above only.
        break;
    }
}

void ExpertConnection::handleX(const QString& m)
{
    const int n = m.size();
    if (n <= 1)
        return;
    switch (m.at(1).toLatin1()) {
    case 'N':
        // Unreadable gives 0: rescaling then counts the expert station's frames at 30.
        expertFrameRate = m.mid(2).toDouble();
        emit signalLogMessage(
            LevelReceived,
            QString("Recording with %1fps")
                .arg(QString::number(expertFrameRate, 'g', QLocale::FloatingPointShortest)));
        break;
    case 'R':
        emit startRecord();
        emit signalLogMessage(LevelReceived, "Recording Start received");
        break;
    case 'S':
        emit stopRecord();
        emit signalLogMessage(LevelReceived, "Recording Stop received");
        break;
    case 'I':
        if (n > 4)
            handleTrim(m, true);
        break;
    case 'O':
        if (n > 4)
            handleTrim(m, false);
        break;
    default:
        // "XD" and "XT" come back as well and mean nothing to the cutter.
        break;
    }
}

void ExpertConnection::handleTrim(const QString& m, bool in)
{
    const int c = number(m, 2, 2);
    // 0 when the field is not a 32-bit number (as the value sent for frame 0 is not). The log
    // shows the number as it came; the clip gets no point for a negative one, which must never
    // wrap into a huge frame number.
    const int received = m.mid(4).toInt();
    const FrameCount frame = rescaleFrame(received > 0 ? received : 0, expertFrameRate);
    if (in) {
        emit setTrimIn(c, frame);
        emit signalLogMessage(LevelReceived,
                              QString("Clip<%1> In set to %2 received").arg(c).arg(received));
    } else {
        emit setTrimOut(c, frame);
        emit signalLogMessage(LevelReceived,
                              QString("Clip<%1> Out set to %2 received").arg(c).arg(received));
    }
}
