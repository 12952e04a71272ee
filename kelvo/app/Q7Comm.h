#pragma once

#include "framework/core/alist.h"
#include "framework/core/netPort.h"
#include "framework/core/str.h"

#include <cstdint>
#include <mutex>
#include <vector>

// One service heard through the broker: its name (the text itself), the announcing station's
// address and the TCP port it serves on.
class Q7Server : public vcore::str {
public:
    Q7Server(const char16_t* name, uint32_t address, int32_t port, uint32_t tick);
    Q7Server(const Q7Server&) = default;
    ~Q7Server() override;

    // IPv4 in host order.
    uint32_t address = 0;
    int32_t port = 0;
    // Milliseconds since boot when it was heard; kept, never read.
    uint32_t tick = 0;
};

// The LAN service broker: stations find each other's services by name, without configured
// addresses. The judges' hub announces what it serves by broadcast; links that look for the same
// name connect to the announcing station. Every station's broker binds one UDP port and hears
// everyone's datagrams, 8-bit lines of blank-separated words:
//   "client\n"              a station looks for services; every announcing station answers
//   "open %s %d %s\n"       name, TCP port, the announcer's addresses (eight hex digits each)
//   "open %s %d\n"          the answer to "client": name and port at the datagram's source
//   "close %s %d\n"         the service is withdrawn
//
// The owner learns of every datagram through the signal "onCommand" (const vcore::str* text,
// vcore::ioport* broker), on the broker's own thread; a datagram from this station itself raises
// "onLoopback" instead. The known services change on that thread; everyone else reads copies.
class Q7Comm : public vnet::netPort {
public:
    static constexpr uint32_t defaultPort = 16002;
    // Heard services kept at most; the oldest goes first.
    static constexpr uint32_t maxServices = 64;
    // A longer service name is no name of the system.
    static constexpr uint32_t maxName = 255;

    Q7Comm();
    ~Q7Comm() override;

    // Before start(): the UDP port, where broadcasts go (an empty list: 255.255.255.255), and the
    // source address of what it sends (0: the system chooses). Its own source address counts as
    // this station's. Ignored while the port is open: its thread reads them.
    void configure(uint32_t port, std::vector<uint32_t> targets, uint32_t source);

    // Opens the broker's port, unless it is already open on it; forgets its own service.
    bool start();
    // "client\n".
    void query();
    // Own service := (name, port); sends "open %s %d %s\n" with this station's addresses.
    void announce(const char16_t* name, int32_t port);
    // Withdraws its own service ("close %s %d\n"), then closes the port.
    void stop();
    // Handles one datagram on the broker's thread; always handled.
    bool vData(vcore::ioport& port) override;

    // The known services, newest first.
    std::vector<Q7Server> services();
    uint32_t brokerPort() const { return _brokerPort; }

private:
    bool _send(const vcore::str& text);
    void _handle(const vcore::str& text, uint32_t source);
    bool _accepts(uint32_t ip) const;

    std::mutex _lock; // guards the services and the own service
    vcore::alist<Q7Server> _services{16, true};
    vcore::str _ownName;
    int32_t _ownPort = 0;

    uint32_t _brokerPort = defaultPort;
    std::vector<uint32_t> _targets;
};
