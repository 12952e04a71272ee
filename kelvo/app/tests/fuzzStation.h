#pragma once

// What the fuzz targets of the station's links share: a main thread whose window runs what the
// links hand over, and notes the closing lines that end each input; a peer that listens for a link
// that connects as a client; and the peers' closing lines. An input is done once every peer's
// closing line, sent after its part of the input, has reached the main thread.

#include "kelvo/app/forward.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vtest {

class LoopbackPeer;

// Ends the run with `what` on standard error: the fuzzer takes the input for a failure.
[[noreturn]] void fuzzFailure(const char* what);

// The station's root offers "zav_message_send" [target, index, text] down its tree, the text's
// bytes each the character of its value.
void offerSend(uiObject& root, const char16_t* target, const std::string& index, const std::string& text);

// The line peer `peer` sends after its part of input `input`. It parses as a judging message that
// no station acts on.
std::string closingLine(uint64_t input, int peer);

class FuzzStation {
public:
    // The process's main window; `root` (borrowed, lives as long as the station) runs what the
    // links hand over. Made once per process.
    explicit FuzzStation(uiObject* root);
    FuzzStation(const FuzzStation&) = delete;
    FuzzStation& operator=(const FuzzStation&) = delete;

    // Runs the main thread's loop until the closing lines of `input` from the peers 0 to
    // `peers` - 1 have all come; false at the deadline.
    bool pumpUntilClosed(uint64_t input, int peers);
    // Runs the loop until `condition` holds; false at the deadline.
    bool pumpUntil(const std::function<bool()>& condition);
    // Runs what is waiting now.
    void pump();
    // A connection from the loopback address `from` to 127.0.0.1:`port`, tried until the port
    // takes it; null at the deadline.
    std::unique_ptr<LoopbackPeer> connect(const std::string& from, uint16_t port);

private:
    static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND _window = nullptr;
};

// A peer that listens on 127.0.0.1 at a port the system chooses, for one connection at a time.
// It never keeps what it reads.
class FuzzListener {
public:
    FuzzListener();
    ~FuzzListener();
    FuzzListener(const FuzzListener&) = delete;
    FuzzListener& operator=(const FuzzListener&) = delete;

    uint16_t port() const { return _port; }
    // Takes the link's connection, running `pump` while it waits; the one it has while that stays
    // open. False at the deadline.
    bool connection(const std::function<void()>& pump);
    // Writes every byte, reading and running `pump` while the connection takes no more; false
    // when there is no connection or it fails.
    bool send(const std::string& bytes, const std::function<void()>& pump);
    // Reads what has come, without waiting.
    void drain();

private:
    int _listener = -1;
    int _connection = -1;
    uint16_t _port = 0;
};

} // namespace vtest
