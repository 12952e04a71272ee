// Frames and the samples of the filters.
#include "fenrow/dv/dvFrame.h"

#include "platform/dshow/samples.h"

#include <algorithm>
#include <cstring>

namespace vvideo {

namespace {

// The bytes of a sample's buffer, or null.
BYTE* bufferOf(IMediaSample* sample)
{
    BYTE* p = nullptr;
    // A null sample gives null too, so callers need to test only the returned pointer.
    return sample && sample->GetPointer(&p) == S_OK ? p : nullptr;
}

// What a sample holds: its data length, never more than its buffer.
uint32_t heldBy(IMediaSample* sample)
{
    // Both values are signed; one below zero counts as 0, since the cast would turn it into a huge
    // copy length.
    const LONG length = std::min(sample->GetActualDataLength(), sample->GetSize());
    return length > 0 ? static_cast<uint32_t>(length) : 0;
}

// The whole buffer, whatever data length is set: the bound for filling a sample.
uint32_t roomOf(IMediaSample* sample)
{
    const LONG size = sample->GetSize();
    return size > 0 ? static_cast<uint32_t>(size) : 0;
}

} // namespace

bool dvFrame::copyFrom(IMediaSample* sample)
{
    const BYTE* from = bufferOf(sample);
    if (!from || !_data)
        return false;
    // A shorter sample leaves the frame's tail as it was: 120000 bytes into a 144000-byte frame
    // keep the last 24000.
    std::memcpy(_data, from, std::min(_size, heldBy(sample)));
    return true;
}

bool dvFrame::copyTo(IMediaSample* sample) const
{
    BYTE* to = bufferOf(sample);
    if (!to || !_data)
        return false;
    std::memcpy(to, _data, std::min(_size, roomOf(sample)));
    return true;
}

bool dvFrame::copy(IMediaSample* dst, IMediaSample* src)
{
    BYTE* to = bufferOf(dst);
    const BYTE* from = bufferOf(src);
    if (!to || !from)
        return false;
    // The data length already set on dst bounds the copy and is not changed here.
    std::memcpy(to, from, std::min(heldBy(src), heldBy(dst)));
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // Without times in src, null pointers clear those dst may still carry from earlier use.
    if (SUCCEEDED(src->GetTime(&start, &end)))
        dst->SetTime(&start, &end);
    else
        dst->SetTime(nullptr, nullptr);
    LONGLONG mediaStart = 0;
    LONGLONG mediaEnd = 0;
    if (SUCCEEDED(src->GetMediaTime(&mediaStart, &mediaEnd)))
        dst->SetMediaTime(&mediaStart, &mediaEnd);
    else
        dst->SetMediaTime(nullptr, nullptr);
    // "No" is S_FALSE, itself a success code, hence the comparison with S_OK.
    dst->SetDiscontinuity(src->IsDiscontinuity() == S_OK);
    dst->SetPreroll(src->IsPreroll() == S_OK);
    dst->SetSyncPoint(src->IsSyncPoint() == S_OK);
    return true;
}

} // namespace vvideo
