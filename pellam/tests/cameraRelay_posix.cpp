/*
 * Relays loopback TCP connections to one server port from a single thread, which polls a wake
 * pipe, the listener and both ends of each connection. The constructor starts that thread; the
 * destructor wakes it through the pipe, joins it and closes what is left. The connection list is
 * the thread's own until that join, while the silent flag and the held count are atomics shared
 * with the test. Whether a connection is relayed or held is decided when it is accepted, so
 * silence() leaves those already relayed running.
 */
#include "pellam/tests/cameraRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pellamtest {

namespace {

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

bool sendAll(int fd, const char* data, ssize_t n)
{
    while (n > 0) {
        // send may take fewer bytes than offered: of 16384 it might take 10000, and the next pass
        // offers the other 6384. With MSG_NOSIGNAL a closed peer makes this return false instead
        // of raising SIGPIPE, which would end the test.
        const ssize_t sent = ::send(fd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        n -= sent;
    }
    return true;
}

} // namespace

cameraRelay::cameraRelay(uint16_t serverPort) : m_serverPort(serverPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose, and getsockname below reads the choice back. After a failure
    // m_port stays 0 and no thread runs, but the destructor still closes whatever was opened.
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

cameraRelay::~cameraRelay()
{
    if (m_thread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (const pair& p : m_pairs)
        for (int fd : {p.client, p.server})
            if (fd >= 0)
                ::close(fd);
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

void cameraRelay::run()
{
    for (;;) {
        // Rebuilt on each pass so that connection i has its places at 2 + 2 * i and 3 + 2 * i: 4
        // and 5 for i = 1. poll skips the -1 of a held connection.
        std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const pair& p : m_pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 100) < 0)
            continue;
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            if (m_silent) {
                m_pairs.push_back({client, -1});
                ++m_held;
                continue;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in to = loopback(m_serverPort);
            if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            m_pairs.push_back({client, server});
            // The new pair has no places in fds yet, so the loop below would read past its end.
            // Bytes waiting elsewhere are reported again by the next poll.
            continue;
        }
        // Each side's bytes to the other; a held connection's are read and dropped.
        for (size_t i = 0; i < m_pairs.size(); ++i) {
            pair& p = m_pairs[i];
            const pollfd& fromClient = fds[2 + 2 * i];
            const pollfd& fromServer = fds[3 + 2 * i];
            char bytes[16384];
            bool ended = false;
            if (fromClient.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.client, bytes, sizeof bytes, 0);
                ended = n <= 0 || (p.server >= 0 && !sendAll(p.server, bytes, n));
            }
            if (!ended && p.server >= 0 && (fromServer.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.server, bytes, sizeof bytes, 0);
                ended = n <= 0 || !sendAll(p.client, bytes, n);
            }
            if (ended) {
                if (p.server < 0)
                    --m_held;
                for (int fd : {p.client, p.server})
                    if (fd >= 0)
                        ::close(fd);
                // Only marked here: erasing the pair now would shift the later ones away from
                // their places in fds.
                p.client = -1;
                p.server = -1;
            }
        }
        std::vector<pair> open;
        for (const pair& p : m_pairs)
            if (p.client >= 0)
                open.push_back(p);
        m_pairs.swap(open);
    }
}

} // namespace pellamtest
