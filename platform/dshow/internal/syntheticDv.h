#pragma once

// The pictures of the synthetic cameras, encoded as DV frames. Frame k shows stripes that move
// with k, a red and a blue field, and k as a bar code of 16 × 16-pixel cells that sit on the
// DCT blocks, so it survives compression; its subcode carries a recording date and time that
// follow k. Frame k's bytes depend only on k and the system.

#include "platform/dshow/internal/dvFormat.h"

#include <cstdint>
#include <memory>

namespace platform::dshow::dv {

class SyntheticDv {
public:
    explicit SyntheticDv(System system);
    ~SyntheticDv();
    SyntheticDv(const SyntheticDv&) = delete;
    SyntheticDv& operator=(const SyntheticDv&) = delete;

    System system() const { return system_; }
    // Writes frame k (frameSize(system) bytes) into `out`; false when the encoder cannot run.
    bool frame(uint64_t k, BYTE* out);

private:
    struct Codec;

    void paint(uint64_t k);

    System system_;
    std::unique_ptr<Codec> codec_;
};

// The recording date and time packs of frame k in the subcode of the frame's second half.
void writeRecordingTime(System system, uint64_t k, BYTE* frame);

} // namespace platform::dshow::dv
