#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vvideo {

class FileIOAVI;

// The DV library's AVI record file: a small face over FileIOAVI, which it owns. Files are
// written and read unbuffered: the writer's buffer holds 8 free bytes, then the frame, then
// room up to getAVIFrameSize(), and reads deliver the frame 8 bytes into the buffer. Buffers
// for unbuffered transfers must be aligned to the volume's sectors (4096 suits every volume).
class dvAVIFile {
public:
    dvAVIFile();
    ~dvAVIFile();
    // One object per file: a copy would close the file twice.
    dvAVIFile(const dvAVIFile&) = delete;
    dvAVIFile& operator=(const dvAVIFile&) = delete;
    void swap(dvAVIFile& other) { _impl.swap(other._impl); }

    // A DV file: 625/50 for 144000-byte frames, otherwise 525/60; the name in 8 bits.
    bool create(const char16_t* name, uint32_t frameSize);
    // For reading. Each frame's size is its own chunk's; the writer's suggested buffer size,
    // 0 or up to a few MiB, only bounds them. A file whose frames are of no DV frame size, or
    // larger than its first, or whose first frame's DV header says the other system, is
    // refused with a line on standard output.
    bool open(const char16_t* name);
    void close();
    bool writeFrame(char* buffer, uint32_t dataSize, uint32_t bufferSize);
    // The second argument is not used.
    bool readFrame(char* buffer, uint32_t unused, uint32_t bufferSize);
    void seekFrame(uint32_t n);

    uint32_t frames() const;
    uint32_t frame() const;
    uint32_t getDataFrameSize() const;
    uint32_t getAVIFrameSize() const;
    uint32_t getSectorSize() const;
    uint32_t getDataRate() const;
    // The offset of the frame data in what readFrame delivers: 8, or 0 for a file whose frames
    // are off the sectors and so read through the cache.
    uint32_t getDataOffset() const;
    bool opened() const;

private:
    // Why the file just opened cannot be replayed as DV; nothing when it can.
    std::optional<std::string> _refusal(const char* name);

    std::unique_ptr<FileIOAVI> _impl;
};

} // namespace vvideo
