#pragma once

// The tests' RTSP server (rtsp_test_server, beside the test programs) as a separate process on
// loopback, and a TCP relay that holds a connection until the test lets it through to the server.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <sys/types.h>

namespace vtest {

class RtspTestServer {
public:
    RtspTestServer() = default;
    ~RtspTestServer() { stop(); }
    RtspTestServer(const RtspTestServer&) = delete;
    RtspTestServer& operator=(const RtspTestServer&) = delete;

    // How the file's stream is paced.
    enum class Pace {
        // By its own timing.
        OwnTiming,
        // 25 access units a second, for a stream that carries no timing of its own.
        Fixed,
    };

    // Starts the server; `h264File` (an absolute path), when given, is served at /file.
    // False when it did not come up.
    bool start(const std::string& h264File = {}, Pace pace = Pace::OwnTiming);
    void stop();

    uint16_t port() const { return m_port; }
    // "rtsp://127.0.0.1:<port>/<path>"
    std::string url(const std::string& path) const;

private:
    pid_t m_pid = -1;
    int m_input = -1;
    uint16_t m_port = 0;
};

// Accepts one connection on a loopback port and holds it, unanswered, until release(); then
// relays it to the target port both ways. drop() closes the connection held instead, and every
// one that comes after it at once, until release(): the next one is then relayed as it comes.
class HeldConnection {
public:
    explicit HeldConnection(uint16_t targetPort);
    ~HeldConnection();
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    // 0 when no port could be opened.
    uint16_t port() const { return m_port; }
    bool accepted() const { return m_accepted; }
    void release();
    void drop();

private:
    void run();

    const uint16_t m_targetPort;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::atomic<bool> m_accepted{false};
    std::thread m_thread;
};

// A loopback port that nothing listens on.
uint16_t closedPort();

} // namespace vtest
