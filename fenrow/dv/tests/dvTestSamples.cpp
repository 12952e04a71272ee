/*
 * Builds frames with known content, feeds them to a store and reads recordings back as byte
 * strings, so that tests can compare whole frames with ==. Numbered samples go from the allocator
 * through addFrames into the ring, and writerCaughtUp then tells when the file side has followed.
 */
#include "fenrow/dv/tests/dvTestSamples.h"

#include "fenrow/dv/dvAVIFile.h"
#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/dvFrameStore.h"
#include "fenrow/dv/internal/alignedBuffer.h"
#include "fenrow/dv/tests/dvTestFiles.h"
#include "platform/com/classes.h"
#include "tests/support/waitFor.h"

#include <cstring>

namespace dvtest {

// If the allocator cannot be created, _allocator stays null and make returns null for every
// request.
sampleMaker::sampleMaker(uint32_t size, long count) : _size(size)
{
    void* made = nullptr;
    if (CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, &made) != S_OK)
        return;
    _allocator = static_cast<IMemAllocator*>(made);
    ALLOCATOR_PROPERTIES request{static_cast<LONG>(count), static_cast<LONG>(size), 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    _allocator->SetProperties(&request, &actual);
    _allocator->Commit();
}

sampleMaker::~sampleMaker()
{
    if (_allocator) {
        _allocator->Decommit();
        _allocator->Release();
    }
}

IMediaSample* sampleMaker::make(const std::string& bytes)
{
    IMediaSample* sample = nullptr;
    // With these flags GetBuffer blocks while all `count` samples are in use, so a caller must
    // release samples before asking for more than that.
    if (!_allocator || bytes.size() > _size || _allocator->GetBuffer(&sample, nullptr, nullptr, 0) != S_OK)
        return nullptr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, bytes.data(), bytes.size());
    sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
    return sample;
}

IMediaSample* sampleMaker::numbered(uint32_t n)
{
    return make(numberedFrame(_size, n));
}

bool addFrames(vvideo::dvFrameStore& store, sampleMaker& samples, uint32_t first, uint32_t count, uint64_t lead)
{
    const uint64_t half = lead ? lead : store.ringSize() / 2;
    for (uint32_t k = 0; k < count; ++k) {
        // With a ring of 50 and no lead the limit is 25: a frame goes in only while the writer is
        // at most 24 behind. With no recording running there is no writer to wait for, and older
        // frames may be overwritten.
        if (store.running() && !vtest::waitFor([&] { return store.lastFrame() - store.writtenFrame() < half; }))
            return false;
        IMediaSample* sample = samples.numbered(first + k);
        if (!sample)
            return false;
        const bool added = store.add(sample);
        // Released before the result is checked, so a refused sample goes back to the allocator
        // too.
        sample->Release();
        if (!added)
            return false;
    }
    return true;
}

bool writerCaughtUp(vvideo::dvFrameStore& store)
{
    return vtest::waitFor([&] { return store.writtenFrame() == store.lastFrame(); });
}

std::string greyFrame(uint32_t size)
{
    vvideo::dvFrame grey(size);
    // Zeroed first, so that any byte fillGray leaves alone has a fixed value in comparisons.
    std::memset(grey.data(), 0, size);
    grey.fillGray();
    return std::string(reinterpret_cast<const char*>(grey.data()), size);
}

std::string dvRecord(const std::string& frame, uint32_t recordSize)
{
    // For a PAL frame: 8 bytes of header and 144000 of data, then 376 zeros up to 144384. The
    // frame must fit in recordSize - 8, or the string grows beyond the record.
    std::string record(recordSize, '\0');
    put32(record, 0, static_cast<uint32_t>(frame.size()));
    put32(record, 4, kPalTime);
    record.replace(8, frame.size(), frame);
    return record;
}

std::string aviFrame(const char16_t* name, uint32_t k)
{
    vvideo::dvAVIFile avi;
    if (!avi.open(name) || k >= avi.frames())
        return "";
    vvideo::internal::alignedBuffer buffer(avi.getAVIFrameSize());
    avi.seekFrame(k);
    if (!avi.readFrame(reinterpret_cast<char*>(buffer.data()), 0, static_cast<uint32_t>(buffer.size())))
        return "";
    // The buffer holds the frame's whole slot in the file; only the DV data inside it is returned.
    return std::string(reinterpret_cast<const char*>(buffer.data()) + avi.getDataOffset(), avi.getDataFrameSize());
}

} // namespace dvtest
