#pragma once

// The calculation server of a rehearsal: listens on 127.0.0.1 at a port the system chooses, takes
// the expert station's connections, keeps every byte they send and writes text to all of them.
// Its own thread serves the sockets; the test reads what arrived whenever it likes.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvanetest {

class CalcServer {
public:
    CalcServer();
    ~CalcServer();
    CalcServer(const CalcServer&) = delete;
    CalcServer& operator=(const CalcServer&) = delete;

    bool listening() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    // Connections taken so far, and those still open.
    int accepted();
    int connections();
    // Everything received, over all connections.
    std::string received();
    // When each line ended by CR LF arrived, in the order of arrival.
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> lines();
    // Writes to every open connection; false when there is none or a write fell short.
    bool write(const std::string& bytes);

private:
    void run();

    std::mutex lock_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::vector<int> clients_;
    int accepted_ = 0;
    std::string received_;
    std::string pending_;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> lines_;
    std::thread thread_;
};

} // namespace corvanetest
