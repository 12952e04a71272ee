/*
 * Accepts the host's connections on a loopback port and splits what arrives into lines, on one
 * thread that polls a wake pipe, the listener and the current client. The test's calls share the
 * client, the counters, the flags and the lines with that thread under m_lock. They never close a
 * socket themselves: they set a flag or shut the connection down, and run() does the closing. The
 * destructor closes the rest, once the thread is joined.
 */
#include "pellam/tests/linkController.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pellamtest {

linkController::linkController(uint16_t port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t length = sizeof a;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    // Set before the thread starts and not changed afterwards, so port() needs no lock. It stays 0
    // if any step above failed.
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

linkController::~linkController()
{
    if (m_thread.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_listener, m_wake[0], m_wake[1], m_client})
        if (fd >= 0)
            ::close(fd);
}

int linkController::connections()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connections;
}

int linkController::refused()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_refused;
}

void linkController::refuse()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_refusing = true;
    // Shut down, not closed: run() may be polling this descriptor, and a closed number could be
    // reused by another socket. The shutdown wakes it with an end of stream.
    if (m_client >= 0)
        ::shutdown(m_client, SHUT_RDWR);
}

void linkController::stopListening()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // run() closes the listener on its next pass, at most about 100 ms later when nothing else
    // wakes its poll. A connection accepted in between is closed without being counted.
    m_listening = false;
    if (m_client >= 0)
        ::shutdown(m_client, SHUT_RDWR);
}

bool linkController::connected()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Stays true after drop() until run() has seen the end, so a test that waits for a
    // reconnection should also watch connections().
    return m_client >= 0;
}

bool linkController::send(const std::string& line)
{
    return sendRaw(line + "\n");
}

bool linkController::sendRaw(const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A partly sent buffer counts as a failure, though the host may have received its beginning.
    // The lock is held throughout, so the bytes of two senders cannot mix.
    return m_client >= 0 &&
           ::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void linkController::drop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The reading thread sees the end and closes the socket.
    if (m_client >= 0)
        ::shutdown(m_client, SHUT_RDWR);
}

std::vector<std::string> linkController::lines()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

std::vector<std::string> linkController::linesFrom(size_t from)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Lines are only ever appended, so a size taken earlier stays a valid starting index. An index
    // at or past the end gives an empty list.
    return from < m_lines.size() ? std::vector<std::string>(m_lines.begin() + static_cast<long>(from), m_lines.end())
                                 : std::vector<std::string>{};
}

void linkController::run()
{
    for (;;) {
        int client;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            client = m_client;
            // A station that is gone: connections are refused by the system from now on.
            if (!m_listening && m_listener >= 0) {
                ::close(m_listener);
                m_listener = -1;
            }
        }
        pollfd fds[3] = {{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}, {client, POLLIN, 0}};
        // Without a client its place holds -1, which poll passes over.
        if (::poll(fds, 3, 100) < 0)
            continue;
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            const int accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0) {
                std::lock_guard<std::mutex> guard(m_lock);
                // A station that went while the connection waited to be taken never takes it.
                if (!m_listening) {
                    ::close(accepted);
                    continue;
                }
                // Refused connections count here too: two refused after one served make
                // connections() 3 and refused() 2.
                ++m_connections;
                if (m_refusing) {
                    ::close(accepted);
                    ++m_refused;
                    continue;
                }
                if (m_client >= 0)
                    ::close(m_client);
                m_client = accepted;
                // An unfinished line of the old connection must not run into the first line of the
                // new one.
                m_pending.clear();
            }
            continue;
        }
        if (client < 0 || !(fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        std::lock_guard<std::mutex> guard(m_lock);
        // The connection may have been replaced meanwhile.
        if (client != m_client)
            continue;
        if (n <= 0) {
            ::close(m_client);
            m_client = -1;
            m_pending.clear();
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            // A line may span several reads: "pos;1" and then "\nst" store "pos;1" and leave "st"
            // pending until its LF comes.
            if (buffer[i] == '\n') {
                m_lines.push_back(m_pending);
                m_pending.clear();
            } else {
                m_pending += buffer[i];
            }
        }
    }
}

} // namespace pellamtest
