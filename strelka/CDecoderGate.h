#pragma once

// What the live decoders pass before each packet they take. Without one installed every packet
// goes through at once; tests install a gate they hold closed, so that the decoders lag behind
// their streams as they do on a busy machine.

#include <chrono>
#include <memory>

class CDecoderGate {
public:
    virtual ~CDecoderGate() = default;

    // Waits up to `timeout` for the gate to open; true when it is open.
    virtual bool waitOpen(std::chrono::milliseconds timeout) = 0;

    // The gate every live decoder passes from now on, null for none; returns the one before.
    static std::shared_ptr<CDecoderGate> install(std::shared_ptr<CDecoderGate> gate);
    static std::shared_ptr<CDecoderGate> installed();
};
