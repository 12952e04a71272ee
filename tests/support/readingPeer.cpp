/*
 * Connects to a loopback port, optionally sends a greeting, and then keeps draining the connection
 * on its own thread, so the sender is not held up by a full buffer. The accessors read the
 * collected bytes and the end flag under the same lock the thread writes them with.
 */
#include "tests/support/readingPeer.h"

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vtest {

ReadingPeer::ReadingPeer(uint16_t port, const std::string& hello)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
        (!hello.empty() &&
         ::send(fd_, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size()))) {
        ::close(fd_);
        // Marks the peer as never started: no thread exists, and the destructor returns early on
        // this value.
        fd_ = -1;
        return;
    }
    reader_ = std::thread([this] { read(); });
}

ReadingPeer::~ReadingPeer()
{
    if (fd_ < 0)
        return;
    // Ends the reader's wait; the descriptor closes once it is gone.
    ::shutdown(fd_, SHUT_RDWR);
    // Joined before the close, so the thread cannot call recv on a number the system has already
    // given to another descriptor.
    reader_.join();
    ::close(fd_);
}

void ReadingPeer::read()
{
    char chunk[65536];
    for (;;) {
        const ssize_t r = ::recv(fd_, chunk, sizeof chunk, 0);
        if (r < 0 && errno == EINTR)
            continue;
        // Taken only after recv returns; holding it during the wait would block the accessors
        // until data came.
        std::lock_guard<std::mutex> guard(lock_);
        if (r <= 0) {
            ended_ = true;
            return;
        }
        received_.append(chunk, static_cast<size_t>(r));
    }
}

std::string ReadingPeer::received()
{
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

size_t ReadingPeer::receivedSize()
{
    std::lock_guard<std::mutex> guard(lock_);
    return received_.size();
}

bool ReadingPeer::ended()
{
    std::lock_guard<std::mutex> guard(lock_);
    return ended_;
}

} // namespace vtest
