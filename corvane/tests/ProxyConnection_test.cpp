/*
 * Runs a ProxyConnection on a free local port with two real client sockets, and checks that
 * sendData reaches both, that a client which leaves is dropped from the list and its socket
 * deleted, and that later data still reaches the other one.
 */
#include "corvane/ProxyConnection.h"

#include "corvane/tests/corvaneTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTcpSocket>

#include <gtest/gtest.h>

using corvanetest::pumpUntil;

namespace {

// TCP may deliver the bytes in pieces, so they are gathered in the caller's buffer. A second call
// with the same buffer must therefore expect the earlier bytes too.
bool receives(QTcpSocket& client, QByteArray& into, const QByteArray& expected)
{
    return pumpUntil([&] {
        into += client.readAll();
        return into == expected;
    });
}

TEST(ProxyConnection, DataGoesToEveryClientStillConnected)
{
    ProxyConnection proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, proxy.serverPort());
    ASSERT_TRUE(pumpUntil([&] { return proxy.clients().size() == 1; }));
    second.connectToHost(QHostAddress::LocalHost, proxy.serverPort());
    ASSERT_TRUE(pumpUntil([&] { return proxy.clients().size() == 2; }));

    proxy.sendData("\x02XR\x03");
    QByteArray toFirst;
    QByteArray toSecond;
    EXPECT_TRUE(receives(first, toFirst, "\x02XR\x03"));
    EXPECT_TRUE(receives(second, toSecond, "\x02XR\x03"));

    // What a client sends is only shown.
    first.write("hello");
    first.disconnectFromHost();
    ASSERT_TRUE(pumpUntil([&] { return proxy.clients().size() == 1; }));
    // The socket of a client that left goes: a long-running cutter keeps none of them.
    EXPECT_TRUE(pumpUntil([&] {
        // Deferred deletes wait for a suitable event loop, so they are sent by hand before the
        // children are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return proxy.findChildren<QTcpSocket*>().size() == 1;
    }));

    proxy.sendData("\x02XS\x03");
    EXPECT_TRUE(receives(second, toSecond, "\x02XR\x03\x02XS\x03"));
    EXPECT_TRUE(first.readAll().isEmpty());
}

} // namespace
