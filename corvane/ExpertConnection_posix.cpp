// The expert link's socket options that Qt does not offer: the keep-alive's times.

#include "corvane/ExpertConnection.h"

#include <QDebug>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// A silent expert station is probed after 5 s, then every 2 s; four unanswered probes, or sent
// bytes left unacknowledged as long, end the connection: 13 s in all.
constexpr int kIdleS = 5;
constexpr int kIntervalS = 2;
constexpr int kProbes = 4;
constexpr unsigned kUserTimeoutMs = (kIdleS + kIntervalS * kProbes) * 1000;

bool setInt(qintptr fd, int level, int name, int value)
{
    return ::setsockopt(static_cast<int>(fd), level, name, &value, sizeof value) == 0;
}

} // namespace

void ExpertConnection::keepAlive()
{
    setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = socketDescriptor();
    if (fd < 0)
        return;
    const bool set = setInt(fd, IPPROTO_TCP, TCP_KEEPIDLE, kIdleS) && setInt(fd, IPPROTO_TCP, TCP_KEEPINTVL, kIntervalS) &&
                     setInt(fd, IPPROTO_TCP, TCP_KEEPCNT, kProbes) &&
                     setInt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUserTimeoutMs));
    if (!set)
        qDebug().noquote() << "keep-alive times not set:" << std::strerror(errno);
}
