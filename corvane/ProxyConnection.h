#pragma once

// A small TCP server that passes data on to every client connected to it. What the clients send
// goes to the debug output only. Listens where its creator tells it to (QTcpServer::listen).
//
// Lives on the GUI thread.

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

class ProxyConnection : public QTcpServer {
    Q_OBJECT

public:
    explicit ProxyConnection(QObject* parent = nullptr);

    // In the order they connected; owned by the server (Qt parent) until they leave, then
    // deleted once the report of their leaving has returned.
    const QList<QTcpSocket*>& clients() const { return clientSockets; }

public slots:
    // To every client in order; a failed write is not reported.
    void sendData(QByteArray byNewData);
    void onClientConnected();
    void onClientDisconnected();
    void onData();

private:
    QList<QTcpSocket*> clientSockets;
};
