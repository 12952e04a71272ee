#pragma once

#include "framework/core/str.h"

#include <cstdint>
#include <vector>

class Q7Server;

namespace kelvo::app {

// A broker datagram as a link weighs it: what it says about which service.
struct brokerDatagram {
    enum class kind {
        question,     // "client": a station looks for services
        answer,       // "open <name> <port>": an announcing station answers a question
        announcement, // "open <name> <port> <addresses>": a station starts to serve, or again
        withdrawal,   // "close <name> <port>": the service is no longer offered there
        other,
    };
    kind what = kind::other;
    // The service named; empty for a question, and for a withdrawal of every service of a port.
    vcore::str name;
    int32_t port = 0;
    // Who sent it (host order).
    uint32_t source = 0;

    // Read as the broker reads it: words separated by blanks, ";" and line ends.
    static brokerDatagram read(const vcore::str& text, uint32_t source);
};

// Where a link's main port stands.
struct linkPlace {
    bool working = false; // connected now
    uint32_t address = 0; // the peer it is connected to (host order)
    int32_t port = 0;
};

// Whether a datagram the broker has just taken in (its services now `services`, newest first)
// moves a link that looks for the service `wanted` and stands at `place` to the newest service
// of that name. Only what changes where the link should be moves it: its service announced (a
// station that starts, perhaps again after a power cut with its connections dead, or that moved),
// or the place it works on withdrawn while another instance serves. A question, an answer and
// every other service's datagrams leave a working link alone; a link that does not work goes to
// its service wherever a datagram about it shows one.
bool brokerMovesLink(const brokerDatagram& datagram, const vcore::str& wanted, const linkPlace& place,
                     const std::vector<Q7Server>& services);

} // namespace kelvo::app
