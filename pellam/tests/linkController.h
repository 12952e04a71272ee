#pragma once

// The test as the replay host's controller: it listens on 127.0.0.1 at a port the system
// chooses (or the test's), takes the host's connections one at a time (a new one replaces the
// last), and gathers the lines the host sends, over all its connections, on a thread of its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pellamtest {

class linkController {
public:
    // Listens on `port`, or on a port the system chooses when it is 0.
    explicit linkController(uint16_t port = 0);
    ~linkController();
    linkController(const linkController&) = delete;
    linkController& operator=(const linkController&) = delete;

    // 0 when it could not listen.
    uint16_t port() const { return m_port; }
    // How many connections the host made so far, and how many of them were refused.
    int connections();
    int refused();
    bool connected();
    // Writes the line and its LF to the host; false without a connection.
    bool send(const std::string& line);
    // Writes the bytes as they are.
    bool sendRaw(const std::string& bytes);
    // Closes the host's connection, as a controller that went away.
    void drop();
    // From now on every connection is closed at once, as a station that serves another host.
    void refuse();
    // Closes the host's connection and listens no more, as a station that was killed.
    void stopListening();

    // Every line received, without its LF.
    std::vector<std::string> lines();
    // The lines from index `from` on.
    std::vector<std::string> linesFrom(size_t from);

private:
    void run();

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::mutex m_lock;
    int m_client = -1;
    int m_connections = 0;
    int m_refused = 0;
    bool m_refusing = false;
    bool m_listening = true;
    std::string m_pending;
    std::vector<std::string> m_lines;
    std::thread m_thread;
};

} // namespace pellamtest
