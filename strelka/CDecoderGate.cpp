#include "strelka/CDecoderGate.h"

#include <atomic>
#include <mutex>

namespace {

// Never destroyed: decoders of streams still running may ask while the process ends.
struct Installed {
    std::mutex lock;
    std::shared_ptr<CDecoderGate> gate;
    // Lets every decoder pass without the lock while no gate is installed.
    std::atomic<bool> any{false};
};

Installed& installedGate()
{
    static Installed* installed = new Installed;
    return *installed;
}

} // namespace

std::shared_ptr<CDecoderGate> CDecoderGate::install(std::shared_ptr<CDecoderGate> gate)
{
    Installed& installed = installedGate();
    std::lock_guard<std::mutex> guard(installed.lock);
    installed.any = gate != nullptr;
    installed.gate.swap(gate);
    return gate;
}

std::shared_ptr<CDecoderGate> CDecoderGate::installed()
{
    Installed& installed = installedGate();
    if (!installed.any)
        return nullptr;
    std::lock_guard<std::mutex> guard(installed.lock);
    return installed.gate;
}
