#pragma once

// A TCP peer on loopback that takes everything a station writes to it, on a thread of its own, as
// a judge's station or a cutter that keeps up does.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vtest {

class ReadingPeer {
public:
    // Connects to 127.0.0.1:`port` and says `hello` first when it is not empty.
    explicit ReadingPeer(uint16_t port, const std::string& hello = {});
    ~ReadingPeer();
    ReadingPeer(const ReadingPeer&) = delete;
    ReadingPeer& operator=(const ReadingPeer&) = delete;

    bool connected() const { return fd_ >= 0; }
    // What arrived by now.
    std::string received();
    size_t receivedSize();
    // True once the station has ended the connection.
    bool ended();

private:
    void read();

    int fd_ = -1;
    std::mutex lock_;
    std::string received_;
    bool ended_ = false;
    std::thread reader_;
};

} // namespace vtest
