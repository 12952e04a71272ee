#pragma once

// A network of the calling thread's own holding its loopback and one link between two interfaces
// (a veth pair), each with an IPv4 address, and a way to put any Ethernet frame on that link. Needs root (the
// rights to make a network and to send raw frames); the threads the caller starts meanwhile
// live in the same network. The caller's thread returns to its network when this ends.

#include <array>
#include <cstdint>
#include <string>

namespace vtest {

using MacAddress = std::array<uint8_t, 6>;

class VethLink {
public:
    // `near` and `far` are the two interfaces' addresses (host order) in one /24 network.
    VethLink(uint32_t nearAddress, uint32_t farAddress);
    ~VethLink();
    VethLink(const VethLink&) = delete;
    VethLink& operator=(const VethLink&) = delete;

    // Empty when the link stands; else why it could not be made.
    const std::string& failure() const { return failure_; }
    const MacAddress& nearMac() const { return nearMac_; }

    // Brings an interface of the link's network ("lo", or one of the pair) up or down: a peer
    // behind an interface that is down is gone without a word, as after a power cut.
    bool setInterfaceUp(const char* name, bool up);

    // Sends an IPv4 packet carrying `payload` over UDP from the far interface: the frame is
    // addressed to `toMac`, the packet to `toIp` (host order), from the far address.
    bool sendFromFar(const MacAddress& toMac, uint32_t toIp, const std::string& payload);

private:
    std::string make(uint32_t nearAddress, uint32_t farAddress);

    std::string failure_;
    int homeNetwork_ = -1; // the thread's network before, to go back to
    int sender_ = -1;      // a raw packet socket on the far interface
    int farIndex_ = 0;
    uint32_t farAddress_ = 0;
    MacAddress nearMac_{};
    MacAddress farMac_{};
};

} // namespace vtest
