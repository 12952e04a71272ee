/*
 * Runs the test server as a child process, and relays a TCP connection through a thread that the
 * test steers. The child's standard input is a pipe whose write end stays open here for as long as
 * the server is wanted; its standard output brings the port number. The held connection takes its
 * orders as single bytes through a pipe of its own, which its thread watches beside the sockets,
 * so release(), drop() and the destructor reach it while it waits.
 */
#include "tests/support/rtsp/rtspTestServer.h"

#include "tests/support/programFolder.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vtest {

namespace {

// How long the server may take to come up: a cold GStreamer registry is built first.
constexpr int kStartWaitMs = 60000;

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// After a bind() to port 0 the system has picked a free port, and getsockname() tells which. 0
// means the question failed.
uint16_t boundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// send() may take only part of the data, so the rest is offered again until nothing is left.
// MSG_NOSIGNAL turns a write to a closed peer into an error; by default SIGPIPE would end the test
// program.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool RtspTestServer::start(const std::string& h264File, Pace pace)
{
    // Ends a server left from an earlier start(), as the members have room for one child.
    stop();
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the child from inheriting our ends. If it held the write end of its own
    // input, that input would not end when stop() closes ours.
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on descriptors 0 and 1 lack the close-on-exec flag, so they survive into the
    // server.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);

    std::vector<std::string> arguments = {programFolder() + "/rtsp_test_server"};
    if (!h264File.empty()) {
        arguments.push_back("--file");
        arguments.push_back(h264File);
        if (pace == Pace::Fixed)
            arguments.push_back("--paced");
    }
    // The pointers lead into the strings of the vector above, which must not change from here on:
    // growing it could move them and leave argv dangling.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The server is a test peer: what it keeps until exit is not the library's concern.
    std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0"};
    // An inherited ASAN_OPTIONS is left out, so the name appears once, with the value set above.
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0)
            environment.push_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const int spawned =
        ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned != 0) {
        m_pid = -1;
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return false;
    }
    m_input = toChild[1];

    std::string line;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
    // The line may come in pieces, such as "PORT 85" and then "54" with the newline, so reading
    // goes on until the newline. Each poll gets only what is left of the deadline. A server that
    // exits early ends the loop too: our copy of the write end is closed, so read() returns 0.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd wait = {fromChild[0], POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0)
            break;
        char buffer[64];
        const ssize_t got = ::read(fromChild[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<size_t>(got));
    }
    ::close(fromChild[0]);
    unsigned port = 0;
    // The child may still be running here, so stop() ends it and resets the members.
    if (std::sscanf(line.c_str(), "PORT %u", &port) != 1 || port == 0 || port > 65535) {
        stop();
        return false;
    }
    m_port = static_cast<uint16_t>(port);
    return true;
}

void RtspTestServer::stop()
{
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
    // Besides skipping an absent child, the check keeps -1 from kill(), which would signal every
    // process we are allowed to.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Collects the exit status so that no zombie stays behind; an interrupted wait is simply
        // repeated.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = -1;
    m_port = 0;
}

std::string RtspTestServer::url(const std::string& path) const
{
    return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/" + path;
}

// A failed step leaves m_port at 0 and no thread running; the destructor closes whatever was
// opened. The thread starts last because run() uses the descriptors set before it.
HeldConnection::HeldConnection(uint16_t targetPort)
    : m_targetPort(targetPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (m_listener < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0)
        return;
    m_port = boundPort(m_listener);
    m_thread = std::thread(&HeldConnection::run, this);
}

HeldConnection::~HeldConnection()
{
    // 'q' is neither of the words run() goes on for, so the thread returns. It is joined before
    // the descriptors are closed, since it uses them until then.
    if (m_wake[1] >= 0 && ::write(m_wake[1], "q", 1) != 1)
        std::perror("held connection");
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void HeldConnection::release()
{
    if (::write(m_wake[1], "r", 1) != 1)
        std::perror("held connection");
}

void HeldConnection::drop()
{
    if (::write(m_wake[1], "d", 1) != 1)
        std::perror("held connection");
}

void HeldConnection::run()
{
    // Accept, then wait for the word. Once dropping, each connection is closed as it comes; once
    // released, the next one is relayed as it comes.
    int client = -1;
    bool dropping = false;
    bool released = false;
    for (;;) {
        pollfd waitAccept[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(waitAccept, 2, -1) <= 0)
            return;
        char word = 0;
        // The pipe is looked at before the listener, so a word sent ahead of a connection counts
        // for it: after an early 'r' the next client is relayed without being held.
        if (waitAccept[1].revents) {
            if (::read(m_wake[0], &word, 1) != 1 || (word != 'r' && word != 'd'))
                return;
            dropping = word == 'd';
            released = word == 'r';
            continue;
        }
        client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        m_accepted = true;
        if (released)
            break;
        // Holding is this read, which blocks until a word comes. When already dropping it is
        // skipped, word stays 0, and the connection is closed below.
        if (!dropping && (::read(m_wake[0], &word, 1) != 1 || (word != 'r' && word != 'd'))) {
            ::close(client);
            return;
        }
        if (word == 'r')
            break;
        dropping = true;
        ::close(client);
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(m_targetPort);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    for (;;) {
        pollfd relay[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // From here on a byte on the pipe ends the relay, whichever word it is. So does either
        // side closing, as recv() then returns 0.
        if (::poll(relay, 3, -1) <= 0 || relay[2].revents)
            break;
        char buffer[4096];
        if (relay[0].revents) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0 || !writeAll(server, buffer, static_cast<size_t>(got)))
                break;
        }
        if (relay[1].revents) {
            const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
            if (got <= 0 || !writeAll(client, buffer, static_cast<size_t>(got)))
                break;
        }
    }
    ::close(client);
    ::close(server);
}

// The port is bound just to learn its number, and listen() is not called on it. 0 when none could
// be had.
uint16_t closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        port = boundPort(fd);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace vtest
