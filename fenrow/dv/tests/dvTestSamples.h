#pragma once

// Samples and recordings for the tests of the frame store, the sinks and the sources: frames
// filled with their own number go into the ring as the capture would put them there, and the
// record files they make are read back and compared with images built here.

#include "platform/dshow/samples.h"

#include <cstdint>
#include <string>

namespace vvideo {
class dvFrameStore;
}

namespace dvtest {

constexpr uint32_t kPalFrame = 144000;
constexpr uint32_t kPalTime = 400000;
// A PAL record on 512-byte sectors.
constexpr uint32_t kPalRecord = 144384;

// Samples from the platform's memory allocator, filled by the test.
class sampleMaker {
public:
    explicit sampleMaker(uint32_t size = kPalFrame, long count = 4);
    ~sampleMaker();
    sampleMaker(const sampleMaker&) = delete;
    sampleMaker& operator=(const sampleMaker&) = delete;

    // A sample holding `bytes`, its data length their size; one reference for the caller.
    IMediaSample* make(const std::string& bytes);
    // The same, with frame n of numberedFrame.
    IMediaSample* numbered(uint32_t n);

private:
    IMemAllocator* _allocator = nullptr;
    uint32_t _size;
};

// Numbered frames first .. first + count - 1 into the store's ring. While a recording runs,
// each waits until the writer is less than `lead` frames (by default half a ring) behind, so
// nothing is lapped.
bool addFrames(vvideo::dvFrameStore& store, sampleMaker& samples, uint32_t first, uint32_t count,
               uint64_t lead = 0);
// Waits until the writer has taken every frame of the ring.
bool writerCaughtUp(vvideo::dvFrameStore& store);

// The grey PAL frame the writer puts in place of a lost one.
std::string greyFrame(uint32_t size = kPalFrame);
// Record k of a .dv file: its frame size and time header, then `frame`, zeros to the record.
std::string dvRecord(const std::string& frame, uint32_t recordSize = kPalRecord);
// The frames of an AVI file, each read back whole; empty when it cannot be opened.
std::string aviFrame(const char16_t* name, uint32_t k);

} // namespace dvtest
