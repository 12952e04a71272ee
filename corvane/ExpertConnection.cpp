#include "corvane/ExpertConnection.h"

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;

// Whole rates without a decimal point, others with every digit they have: 25, 29.97, 30.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString clipNumber(int clipID)
{
    return QString("%1").arg(clipID, 2, 10, QChar('0'));
}

// The expert station reads frame 0 (no point) as the largest unsigned 64-bit number, all bits
// set; kept as the stations expect it.
QString frameField(FrameCount frame)
{
    return QString::number(frame == 0 ? ~FrameCount{0} : frame);
}

} // namespace

ExpertConnection::ExpertConnection(QObject* parent) : QTcpSocket(parent)
{
    registerFrameCount();
    connect(this, &QIODevice::readyRead, this, &ExpertConnection::onData);
    connect(this, &QAbstractSocket::stateChanged, this, &ExpertConnection::on_stateChanged);
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(kStallMs);
    connect(&stallTimer, &QTimer::timeout, this, &ExpertConnection::onStalled);
    connect(this, &QIODevice::bytesWritten, this, &ExpertConnection::watchProgress);
}

ExpertConnection::~ExpertConnection()
{
    // The socket base closes the connection after this object is gone; its state change must
    // not reach the slots of a destroyed link.
    disconnect(this, nullptr, this, nullptr);
}

bool ExpertConnection::sendMessage(const QString& text)
{
    const QByteArray frame = STX + text.toLatin1() + ETX;
    // An expert station that lets this much wait is gone: the cutter goes on alone until the
    // window has connected again.
    if (state() == QAbstractSocket::ConnectedState && bytesToWrite() + frame.size() > kMaxWaiting)
        abort();
    if (state() == QAbstractSocket::ConnectedState && write(frame) > 0) {
        flush();
        // The expert station's time runs from the first byte that waits, not from this send.
        if (bytesToWrite() > 0 && !stallTimer.isActive())
            stallTimer.start();
        return true;
    }
    parseData(frame);
    return false;
}

void ExpertConnection::watchProgress()
{
    // Bytes went out: the time starts again, or ends with nothing left waiting.
    if (state() == QAbstractSocket::ConnectedState && bytesToWrite() > 0)
        stallTimer.start();
    else
        stallTimer.stop();
}

void ExpertConnection::onStalled()
{
    if (state() == QAbstractSocket::ConnectedState && bytesToWrite() > 0)
        abort();
}

bool ExpertConnection::sendInitialRequest()
{
    emit signalLogMessage(LevelSent, "Sending Initial Request");
    return sendMessage("YR00");
}

bool ExpertConnection::sendRecStart()
{
    // The start time is taken before anything is sent or looped back.
    const QString start = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QString fps = shortest(currentFps.load());
    emit signalLogMessage(LevelSent, QString("Sending XR @ %1fps").arg(fps));
    const bool sent = sendMessage("XR");
    sendMessage("XN" + fps);
    sendMessage("XD" + start);
    return sent;
}

bool ExpertConnection::sendRecStop()
{
    emit signalLogMessage(LevelSent, "Sending XS");
    return sendMessage("XS");
}

bool ExpertConnection::sendTrimIn(int clipID, FrameCount frameID)
{
    emit signalLogMessage(LevelSent, QString("Sending XI for %1 at %2").arg(clipID).arg(frameID));
    return sendMessage("XI" + clipNumber(clipID) + frameField(frameID));
}

bool ExpertConnection::sendTrimOut(int clipID, FrameCount frameID)
{
    emit signalLogMessage(LevelSent, QString("Sending XO for %1 at %2").arg(clipID).arg(frameID));
    return sendMessage("XO" + clipNumber(clipID) + frameField(frameID));
}

bool ExpertConnection::sendTrimInOut(int clipID, FrameCount frameIn, FrameCount frameOut)
{
    const QString in = frameToTime(frameIn);
    const QString out = frameToTime(frameOut);
    emit signalLogMessage(LevelSent,
                          QString("Sending XT for %1 %2 - %3").arg(clipID).arg(in, out));
    return sendMessage("XT" + clipNumber(clipID) + in + out);
}

void ExpertConnection::on_stateChanged(QAbstractSocket::SocketState socketState)
{
    switch (socketState) {
    case QAbstractSocket::UnconnectedState:
        stallTimer.stop();
        emit signalLogMessage(LevelState, "The Expert is disconnected.");
        emit signalConnected(false);
        break;
    case QAbstractSocket::HostLookupState:
        emit signalLogMessage(LevelState,
                              "The Expert-Socket is performing a host name lookup.");
        break;
    case QAbstractSocket::ConnectingState:
        emit signalLogMessage(LevelState,
                              "The Expert-Socket has started establishing a connection.");
        break;
    case QAbstractSocket::ConnectedState:
        keepAlive();
        emit signalLogMessage(LevelState,
                              QString("A connection to the Expert %1:%2 is established.")
                                  .arg(peerAddress().toString())
                                  .arg(peerPort()));
        emit signalConnected(true);
        if (initialConnect) {
            initialConnect = false;
            emit signalInitialConnect();
        }
        break;
    case QAbstractSocket::ClosingState:
        emit signalLogMessage(LevelState, "The Expert-Socket is about to close.");
        emit signalConnected(false);
        break;
    case QAbstractSocket::BoundState:
    case QAbstractSocket::ListeningState:
        break;
    }
}
