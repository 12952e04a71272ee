#pragma once

// One server link of a station under a flood while one of its peers takes nothing: the check that
// every link serving several peers shares. The link is described by what the station does; the
// peers are real sockets on loopback.

#include <cstdint>
#include <functional>
#include <string>

namespace vtest {

struct FloodedLink {
    // Where the link's peers connect.
    uint16_t port = 0;
    // Peers that read, besides the one that does not (0 for a link that serves one peer).
    int readers = 2;
    // Lines sent while the silent peer takes nothing.
    int lines = 100000;
    // What every peer receives first on connecting, before any line (the silent one reads it).
    std::string greeting;
    // What peer k says first (0 is the silent one, also when it comes back); empty for nothing.
    std::function<std::string(int peer)> hello = [](int) { return std::string(); };
    // Runs the station's main thread until the link serves that many peers; false when it does not.
    std::function<bool(int peers)> serves;
    // Called once every peer is served; a link shrinks its connections' buffers here where it can.
    std::function<void()> prepare = [] {};
    // The station sends one line to every peer it serves, on its main thread (the caller's).
    std::function<void(const std::string& text)> send;
    // The bytes a peer receives for that line.
    std::function<std::string(const std::string& text)> wire;
    // Runs what the station's main thread has queued.
    std::function<void()> pump;
    // A touch on the station's screen, and whether the station has answered it.
    std::function<void()> touch;
    std::function<bool()> touched;
};

// Connects the silent peer and the readers, sends the lines and touches the screen halfway. Checks
// that every reader got every line in order, that the station answered the touch while the lines
// still went out, that the silent peer's connection ended once its time was up with what it got
// in order, and that once it reads again it connects again and gets what follows. Fails the
// calling test where a check fails (wrap it in ASSERT_NO_FATAL_FAILURE).
void floodPastASilentPeer(const FloodedLink& link);

} // namespace vtest
