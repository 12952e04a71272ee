#pragma once

// Two networks of the calling thread's own, joined by one cable (a veth pair), for peers that
// must lose each other the way stations do when a cable is pulled or a power cut takes one of
// them: nothing arrives any more, neither data nor a close, a reset or an error.
//
// The calling thread moves into the near network at once; for as long as a `farSide` lives it
// is in the far one. A socket stays in the network it was made in, and a thread starts in the
// network its starter is in, so a port opened inside a `farSide` (with the threads it starts)
// lives there for good. Each network has its own loopback, up, and one address on the cable, in
// one /24 network. Needs root (the right to make networks); the machine's network is never
// touched, and the calling thread returns to its own when this ends.
//
// cut() pulls the cable far away from both ends: the interfaces stay up and every frame still
// leaves them, but it is addressed to nobody and vanishes, so no side learns of it from its own
// system. mend() puts it back.

#include <cstdint>
#include <string>

namespace vtest {

class CutCable {
public:
    // Host order, both in one /24 network.
    CutCable(uint32_t nearAddress, uint32_t farAddress);
    ~CutCable();
    CutCable(const CutCable&) = delete;
    CutCable& operator=(const CutCable&) = delete;

    // Empty when both networks and the cable stand; else why not (the test then skips).
    const std::string& failure() const { return _failure; }

    bool cut();
    bool mend();

    // The calling thread is in the far network while this lives.
    class farSide {
    public:
        explicit farSide(CutCable& cable);
        ~farSide();
        farSide(const farSide&) = delete;
        farSide& operator=(const farSide&) = delete;
        bool entered() const { return _entered; }

    private:
        CutCable& _cable;
        bool _entered = false;
    };

private:
    std::string _make();
    // Points the neighbour entry of `peer` on `device` at nobody (cut) or drops it (mend), through
    // a control socket of that network.
    bool _misdirect(int control, const char* device, uint32_t peer, bool on);

    std::string _failure;
    uint32_t _nearAddress;
    uint32_t _farAddress;
    int _home = -1; // the thread's own network, to go back to
    int _near = -1;
    int _far = -1;
    int _nearControl = -1; // sockets made in each network, for its interfaces
    int _farControl = -1;
};

} // namespace vtest
