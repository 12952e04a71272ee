#pragma once

#include "framework/core/netPort.h"
#include "replay/hostlink/hostLinkReader.h"

#include <cstdint>

namespace vwin {
class vWidget;
}

// The host window's end of the host link: a client port to 127.0.0.1 that connects again after
// every loss. Its service thread only gathers lines; it hands each one, and each opening and
// loss of the connection, in arrival order to the window as a user event, which the window's
// thread executes.
class vrLink : public vnet::netPort {
public:
    // The user events the window receives: a line (lParam: a heap vcore::str that the window
    // frees), the link opened, the link lost.
    static constexpr int linePosted = 20;
    static constexpr int linkOpened = 21;
    static constexpr int linkLost = 22;

    // `window` is borrowed: it outlives the link, which is closed before it goes.
    vrLink(vwin::vWidget& window, uint16_t port);
    ~vrLink() override;

    // Connects, and keeps connecting.
    void start();
    // Writes the text's 8-bit form as it is; lost while the link is down.
    void send(const vcore::str& text);

    bool vOpen(vcore::ioport& port) override;
    bool vClose(vcore::ioport& port) override;
    bool vData(vcore::ioport& port) override;

private:
    // Posts to the window; a line that cannot be posted is freed here.
    void handOver(int n, vcore::str* line);

    vwin::vWidget& m_window;
    hostLinkReader m_reader;
};
