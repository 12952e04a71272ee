#pragma once

// A stand-in in front of the test's RTSP server: on a loopback port of its own it relays every
// connection to the server both ways, until silence() makes it a camera that accepts and never
// answers: each later connection is held, read from and never written to.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace pellamtest {

class cameraRelay {
public:
    explicit cameraRelay(uint16_t serverPort);
    ~cameraRelay();
    cameraRelay(const cameraRelay&) = delete;
    cameraRelay& operator=(const cameraRelay&) = delete;

    // 0 when it could not listen.
    uint16_t port() const { return m_port; }
    void silence() { m_silent = true; }
    // Connections taken while silent, and still held.
    int held() const { return m_held; }

private:
    struct pair {
        int client;
        int server; // -1 for a held connection
    };
    void run();

    const uint16_t m_serverPort;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_held{0};
    std::vector<pair> m_pairs; // the relay's thread only
    std::thread m_thread;
};

} // namespace pellamtest
