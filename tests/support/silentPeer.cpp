/*
 * Holds one blocking loopback socket and reads from it only when asked. The constructor leaves fd_
 * at -1 on failure, and the other methods check for that first. readNow() does the reading: it
 * appends to received_ and sets ended_, and the two waiting methods call it in a loop with poll()
 * between rounds.
 */
#include "tests/support/silentPeer.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vtest {

SilentPeer::SilentPeer(uint16_t port, int receiveBuffer)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    // Before the connect, so the window it offers is small from the start.
    (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure fd_ goes back to -1, so connected() is false and the destructor does not close
    // the descriptor twice.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SilentPeer::~SilentPeer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// True only when the kernel took the whole string in one call; MSG_NOSIGNAL turns a broken
// connection into a false result instead of a SIGPIPE that would end the test program.
bool SilentPeer::send(const std::string& bytes)
{
    return fd_ >= 0 &&
           ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool SilentPeer::dropped() const
{
    if (fd_ < 0)
        return false;
    // Unread bytes never count: only the end of the connection is asked for.
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::string SilentPeer::readNow()
{
    std::string got;
    if (fd_ < 0 || ended_)
        return got;
    char chunk[65536];
    for (;;) {
        // MSG_DONTWAIT keeps this call from blocking on a socket that is otherwise blocking; the
        // loop drains what has arrived.
        const ssize_t r = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (r > 0) {
            got.append(chunk, static_cast<size_t>(r));
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // 0: closed by the station; an error other than "nothing yet": reset.
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            ended_ = true;
        break;
    }
    received_ += got;
    return got;
}

// Counts everything in received_, so with n = 10 and 6 bytes read earlier, 4 more are enough.
bool SilentPeer::readAtLeast(size_t n, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (fd_ >= 0 && !ended_ && received_.size() < n) {
        readNow();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Must come before the poll, because a negative timeout would make it wait without end.
        if (received_.size() >= n || ended_ || left.count() <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        (void)::poll(&p, 1, static_cast<int>(left.count()));
    }
    return received_.size() >= n;
}

bool SilentPeer::readUntilEnded(std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (fd_ >= 0 && !ended_) {
        readNow();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (ended_ || left.count() <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        (void)::poll(&p, 1, static_cast<int>(left.count()));
    }
    return ended_;
}

} // namespace vtest
