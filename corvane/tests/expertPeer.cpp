/*
 * Plays the expert station's end of the link: received bytes are logged whole and, with an echo
 * mode set, cut into framed messages and answered.
 */
#include "corvane/tests/expertPeer.h"

#include "corvane/tests/corvaneTestSupport.h"

#include <QTcpSocket>

namespace corvanetest {

ExpertPeer::ExpertPeer()
{
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            cutter = socket;
            connect(socket, &QIODevice::readyRead, this, &ExpertPeer::onData);
            connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
                // A newer cutter may have taken the place by now; the old socket's end must not
                // clear it.
                if (cutter == socket)
                    cutter = nullptr;
            });
        }
    });
}

bool ExpertPeer::waitForCutter()
{
    return pumpUntil([this] { return cutter != nullptr; });
}

bool ExpertPeer::write(const QByteArray& data)
{
    if (!cutter || cutter->write(data) != data.size())
        return false;
    // A disconnect ends the wait early, and the last test turns that into false.
    return pumpUntil([this] { return !cutter || cutter->bytesToWrite() == 0; }) && cutter;
}

void ExpertPeer::dropCutter()
{
    if (cutter)
        cutter->disconnectFromHost();
}

bool ExpertPeer::waitForReceived(const QByteArray& expected)
{
    return pumpUntil([&] { return bytes.contains(expected); });
}

void ExpertPeer::onData()
{
    if (!cutter)
        return;
    const QByteArray data = cutter->readAll();
    bytes += data;
    // Bytes that arrive in this mode never enter `pending`, so a later setEcho does not answer
    // them.
    if (echo == Echo::None)
        return;
    pending += data;
    for (;;) {
        const int start = pending.indexOf('\x02');
        const int end = start < 0 ? -1 : pending.indexOf('\x03', start);
        if (end < 0)
            break;
        // With STX XR ETX STX XI pending, start is 0 and end 3: "XR" is answered, four bytes go,
        // and STX XI waits for its ETX.
        const QByteArray text = pending.mid(start + 1, end - start - 1);
        pending.remove(0, end + 1);
        cutter->write(echo == Echo::Framed ? '\x02' + text + '\x03' : text + "\r\n");
    }
}

} // namespace corvanetest
