/*
 * Writes each block of data to the sockets in one shared list. A client enters the list when its
 * pending connection is taken and leaves it on its disconnected signal, before its deletion is
 * scheduled.
 */
#include "corvane/ProxyConnection.h"

#include <QDebug>
#include <QTcpSocket>

ProxyConnection::ProxyConnection(QObject* parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &ProxyConnection::onClientConnected);
}

void ProxyConnection::sendData(QByteArray byNewData)
{
    for (QTcpSocket* client : clientSockets)
        client->write(byNewData);
}

void ProxyConnection::onClientConnected()
{
    // One signal may stand for several waiting connections, so the queue is emptied here.
    while (hasPendingConnections()) {
        qDebug() << "new connection";
        // The server is the socket's parent until the client leaves; then the socket goes once
        // its report has returned.
        QTcpSocket* client = nextPendingConnection();
        clientSockets.append(client);
        connect(client, &QIODevice::readyRead, this, &ProxyConnection::onData);
        connect(client, &QAbstractSocket::disconnected, this,
                &ProxyConnection::onClientDisconnected);
    }
}

void ProxyConnection::onClientDisconnected()
{
    // The sender is null when the slot is called directly, and nothing happens then.
    if (auto* client = qobject_cast<QTcpSocket*>(sender())) {
        clientSockets.removeAll(client);
        client->deleteLater();
    }
}

void ProxyConnection::onData()
{
    if (auto* client = qobject_cast<QTcpSocket*>(sender()))
        qDebug().noquote() << "got: " + QString::fromLatin1(client->readAll());
}
