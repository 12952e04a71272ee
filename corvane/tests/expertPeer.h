#pragma once

// A stand-in expert station for the cutter's link tests: listens on 127.0.0.1 at a port the
// system chose, takes one cutter, keeps every byte the cutter wrote and writes raw bytes back.
// It can answer each framed message the way the expert station does: framed again, or relayed
// as text CR LF. Lives on the test's thread; everything happens while Qt's events are pumped.

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace corvanetest {

class ExpertPeer : public QObject {
public:
    enum class Echo {
        None,
        // STX text ETX, as the expert station answers.
        Framed,
        // text CR LF, as the expert station relays a line of the calculation server.
        Relay,
    };

    ExpertPeer();

    quint16 port() const { return server.serverPort(); }
    // Pumps until a cutter has connected; true when one did in time.
    bool waitForCutter();
    bool connected() const { return cutter != nullptr; }
    // Writes the bytes to the cutter and waits until they have left.
    bool write(const QByteArray& bytes);
    // Closes the cutter's connection from this side.
    void dropCutter();

    void setEcho(Echo echo) { this->echo = echo; }
    const QByteArray& received() const { return bytes; }
    // Pumps until `expected` has arrived, in any place of what was received.
    bool waitForReceived(const QByteArray& expected);

private:
    void onData();

    QTcpServer server;
    // Owned by the server.
    QTcpSocket* cutter = nullptr;
    Echo echo = Echo::None;
    QByteArray bytes;
    // The part of `bytes` not yet answered.
    QByteArray pending;
};

} // namespace corvanetest
