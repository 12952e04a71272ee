#pragma once

// A raw DV stream file: DIF frames back to back, of the system its first header block names.
// Only what open checked is trusted: the first block and the file's size.

#include "platform/dshow/internal/dvFormat.h"

#include <cstdint>
#include <string>

namespace platform::dshow::dv {

class DvFile {
public:
    enum class Opened {
        Ok,
        Missing, // the file cannot be opened
        NotDv,   // its first block is no DV header block
        BadSize  // a DV file whose size is not a whole number of frames
    };

    DvFile() = default;
    ~DvFile();
    DvFile(const DvFile&) = delete;
    DvFile& operator=(const DvFile&) = delete;

    // `path` in the operating system's text.
    Opened open(const std::string& path);

    System system() const { return system_; }
    uint64_t frames() const { return frames_; }
    // Reads frame `index` (frameSize bytes); false past the end or when the file shrank.
    bool read(uint64_t index, BYTE* out) const;

private:
    int fd_ = -1;
    System system_ = System::Pal;
    uint64_t frames_ = 0;
};

} // namespace platform::dshow::dv
