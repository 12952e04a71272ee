// The positions of a DV filter that plays a file once.

#include "platform/dshow/internal/dvCaptureFilter.h"

#include <algorithm>

namespace platform::dshow::dv {

// Positions are in units of 100 ns and no other format is accepted.
HRESULT DvCaptureFilter::SetTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

// The length of the whole file, whatever stop position has been set.
HRESULT DvCaptureFilter::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = frameTime(system_, static_cast<int64_t>(frames_));
    return S_OK;
}

// The position is that of the next frame to send, which can already be made and waiting.
HRESULT DvCaptureFilter::GetCurrentPosition(LONGLONG* position)
{
    if (!position)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *position = frameTime(system_, static_cast<int64_t>(next_));
    return S_OK;
}

HRESULT DvCaptureFilter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    // The flags carry other bits besides the kind of positioning, so these are masked off before
    // comparing.
    const DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    // Both pointers are checked before anything changes, so a failed call leaves the old positions
    // in place.
    if ((currentHow != AM_SEEKING_NoPositioning && !current) || (stopHow != AM_SEEKING_NoPositioning && !stop))
        return E_POINTER;
    // Times outside the file are pulled to its ends: -1 s becomes frame 0, and 10 s in a PAL file
    // of 100 frames becomes frame 100, where the stream ends at once.
    const auto frameOf = [this](LONGLONG t) {
        return static_cast<uint64_t>(std::clamp<int64_t>(frameAt(system_, std::max<LONGLONG>(t, 0)), 0,
                                                         static_cast<int64_t>(frames_)));
    };
    std::lock_guard<std::mutex> guard(lock_);
    // Both are taken before either changes: a relative stop counts from the old stop, not from the
    // new position.
    const LONGLONG here = frameTime(system_, static_cast<int64_t>(next_));
    const LONGLONG end = frameTime(system_, static_cast<int64_t>(stop_));
    if (currentHow == AM_SEEKING_AbsolutePositioning)
        next_ = frameOf(*current);
    else if (currentHow == AM_SEEKING_RelativePositioning)
        next_ = frameOf(here + *current);
    if (stopHow == AM_SEEKING_AbsolutePositioning)
        stop_ = frameOf(*stop);
    else if (stopHow == AM_SEEKING_RelativePositioning)
        stop_ = frameOf(end + *stop);
    // Frames from here on keep the pace from the stream time of the seek.
    resync_ = true;
    // Lets a thread that waits at the end of the stream play again and send a new end. The
    // notification below wakes it.
    endSent_ = false;
    first_ = true;
    changed_.notify_all();
    return S_OK;
}

HRESULT DvCaptureFilter::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    if (!current || !stop)
        return E_POINTER;
    // One lock for both values, so that a seek can't come between them.
    std::lock_guard<std::mutex> guard(lock_);
    *current = frameTime(system_, static_cast<int64_t>(next_));
    *stop = frameTime(system_, static_cast<int64_t>(stop_));
    return S_OK;
}

} // namespace platform::dshow::dv
