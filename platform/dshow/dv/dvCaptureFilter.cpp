// The DV capture filter: its streaming thread and the frames pushed into it.

#include "platform/dshow/internal/dvCaptureFilter.h"

#include "platform/dshow/kit/pins.h"

#include <algorithm>
#include <cstring>

namespace platform::dshow::dv {

namespace {

using platform::dshowkit::ComPtr;

// The class every DV camera and DV file filter reports.
const CLSID kDvCaptureClass = {0x5A0B7E10, 0x44C1, 0x4B8E, {0x9A, 0x21, 0x3D, 0x71, 0x0C, 0x55, 0xD1, 0x01}};

// Buffers of the output pin: a camera runs ahead of a slow receiver by at most this many frames.
constexpr LONG kBuffers = 4;
// A live source more than a second behind its time drops what it missed, as a camera would.
constexpr int64_t kMaxLateFrames = 25;
// The longest single wait, so state changes are seen even if nobody wakes the thread.
constexpr auto kMaxWait = std::chrono::milliseconds(50);

} // namespace

DvCaptureFilter* DvCaptureFilter::create(System system, Pace pace, std::unique_ptr<FrameSupply> supply,
                                         uint64_t frames)
{
    return new DvCaptureFilter(system, pace, std::move(supply), frames);
}

// The stop position starts at the frame count, so a file plays to its end unless a seek sets an
// earlier stop. The one offered type follows from the system, and a buffer holds exactly one
// frame.
DvCaptureFilter::DvCaptureFilter(System system, Pace pace, std::unique_ptr<FrameSupply> supply, uint64_t frames)
    : Filter(kDvCaptureClass), system_(system), pace_(pace), supply_(std::move(supply)), frames_(frames),
      out_(addOutput(u"Output")), stop_(frames)
{
    out_.setTypes({captureType(system)});
    out_.setCategory(PIN_CATEGORY_CAPTURE);
    out_.setBuffers(kBuffers, static_cast<LONG>(frameSize(system)));
}

DvCaptureFilter::~DvCaptureFilter()
{
    // The thread uses this object's members, so it has to be joined before they are destroyed.
    endThread();
}

HRESULT DvCaptureFilter::QueryInterface(REFIID iid, void** object)
{
    return Filter::QueryInterface(iid, object);
}

HRESULT DvCaptureFilter::queryExtra(REFIID iid, void** object)
{
    // Only a file played once has positions. A camera answers E_NOINTERFACE, so callers don't take
    // it for seekable.
    if (iid == IID_IMediaSeeking && pace_ == Pace::Once) {
        *object = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void DvCaptureFilter::onRun(REFERENCE_TIME)
{
    {
        std::lock_guard<std::mutex> own(ownLock_);
        const Steady::time_point t = Steady::now();
        // Moves the base by the length of the pause, so stream time goes on where it stood. With
        // base 0, a pause at 2 s and a run at 5 s, the base becomes 3 s and the stream time is
        // still 2 s.
        if (ownPaused_)
            ownBase_ += t - pausedAt_;
        ownPaused_ = false;
    }
    // These paces have no thread, but their own clock has been started above: push() stamps its
    // frames with it when there is no reference clock.
    if (pace_ == Pace::Silent || pace_ == Pace::Pushed)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    running_ = true;
    // A thread that was merely paused is still there and is woken below. A new one is needed only
    // after endThread has taken the old one away.
    if (!thread_.joinable())
        thread_ = std::thread([this] { streamLoop(); });
    changed_.notify_all();
}

void DvCaptureFilter::onPause(FILTER_STATE from)
{
    {
        std::lock_guard<std::mutex> own(ownLock_);
        const Steady::time_point t = Steady::now();
        if (from == State_Stopped) {
            // Stream time 0 is the start of the run that follows.
            ownBase_ = t;
            first_ = true;
        }
        // A second pause in a row keeps the first moment, or the time between the two would be
        // lost from the correction in onRun. Coming from stopped sets it anew to match the new
        // base.
        if (!ownPaused_ || from == State_Stopped)
            pausedAt_ = t;
        ownPaused_ = true;
    }
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
    if (from == State_Stopped) {
        // The next frame is due at stream time 0. A seek made while stopped has already moved
        // next_, so its pending resync is dropped.
        segmentFrame_ = next_;
        segmentStart_ = 0;
        resync_ = false;
    }
    changed_.notify_all();
}

void DvCaptureFilter::onStop()
{
    // The join comes first, so the loop can't advance next_ after it is reset below.
    endThread();
    std::lock_guard<std::mutex> guard(lock_);
    // A camera's stream starts again from frame 0; a file keeps its position.
    if (pace_ != Pace::Once)
        next_ = 0;
}

// The thread is moved out under the lock but joined without it, because the loop needs lock_ to
// see ending_ and leave. ending_ is cleared only after the join; left set, it would end the next
// thread at once. With no thread running this just resets the flags.
void DvCaptureFilter::endThread()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = false;
        ending_ = true;
        thread = std::move(thread_);
    }
    changed_.notify_all();
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> guard(lock_);
    ending_ = false;
    endSent_ = false;
}

// Counts in units of 100 ns, so one second is 10000000. While paused it stands still at the moment
// of the pause.
REFERENCE_TIME DvCaptureFilter::ownStreamTime()
{
    std::lock_guard<std::mutex> own(ownLock_);
    const Steady::time_point t = ownPaused_ ? pausedAt_ : Steady::now();
    return std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(t - ownBase_).count();
}

// A file without a reference clock runs as fast as its receiver takes the frames. Cameras keep
// real time even then, by their own clock.
bool DvCaptureFilter::paced()
{
    return clock() || pace_ != Pace::Once;
}

REFERENCE_TIME DvCaptureFilter::now()
{
    if (clock())
        return streamTime();
    return ownStreamTime();
}

// Must be called without lock_: getBuffer may block until the receiver frees a buffer, and a stop
// or seek needs the lock meanwhile. No buffer, one that is too small and a frame the supply can't
// give all return an empty pointer.
ComPtr<IMediaSample> DvCaptureFilter::prepare(uint64_t k)
{
    ComPtr<IMediaSample> sample;
    if (FAILED(out_.getBuffer(sample.out())) || !sample)
        return {};
    BYTE* data = nullptr;
    const DWORD size = frameSize(system_);
    if (FAILED(sample->GetPointer(&data)) || !data || sample->GetSize() < static_cast<LONG>(size) ||
        !supply_ || !supply_->frame(k, data))
        return {};
    sample->SetActualDataLength(static_cast<LONG>(size));
    return sample;
}

void DvCaptureFilter::send(IMediaSample* sample, REFERENCE_TIME start, uint64_t k)
{
    REFERENCE_TIME end = start + frameTime(system_, 1);
    sample->SetTime(&start, &end);
    // Media time counts frames: frame 7 runs from 7 to 8. A gap in it shows the receiver how many
    // frames were dropped.
    LONGLONG mediaStart = static_cast<LONGLONG>(k);
    LONGLONG mediaEnd = mediaStart + 1;
    sample->SetMediaTime(&mediaStart, &mediaEnd);
    sample->SetSyncPoint(TRUE);
    // The exchange reads and clears the flag in one step, so one sample after a start or a seek
    // carries the mark.
    sample->SetDiscontinuity(first_.exchange(false) ? TRUE : FALSE);
    out_.deliver(sample);
}

// Holds lock_ except around clock reads, frame making and delivery, which may block or call back
// into the filter. Whatever was read before such a gap can be stale, so the loop mostly starts
// over after it and looks at the state again. Each round does one step: wait, resync, end, make a
// frame or send it.
void DvCaptureFilter::streamLoop()
{
    ComPtr<IMediaSample> ready;
    uint64_t readyFrame = 0;
    std::unique_lock<std::mutex> guard(lock_);
    while (!ending_) {
        if (!running_) {
            changed_.wait(guard);
            continue;
        }
        if (resync_) {
            // Cleared before the lock is let go, so a seek that arrives while the clock is read
            // sets it again and gets its own round.
            resync_ = false;
            ready.reset();
            guard.unlock();
            const REFERENCE_TIME t = paced() ? now() : 0;
            guard.lock();
            segmentFrame_ = next_;
            segmentStart_ = t;
            continue;
        }
        if (pace_ == Pace::Once && next_ >= stop_) {
            ready.reset();
            if (endSent_) {
                changed_.wait(guard); // until a seek, a stop or the end
                continue;
            }
            // Set before unlocking: a seek during the delivery clears it, and the end is then sent
            // again when the new range is done. Otherwise the end goes out once.
            endSent_ = true;
            guard.unlock();
            out_.deliverEndOfStream();
            guard.lock();
            continue;
        }
        const uint64_t k = next_;
        // A frame made before a pause is kept and used after it. One made before a seek has
        // another number and is thrown away.
        if (!ready || readyFrame != k) {
            // The frame is made before its time comes, so it leaves on time.
            ready.reset();
            guard.unlock();
            ComPtr<IMediaSample> made = prepare(k);
            guard.lock();
            if (!made) {
                // A failure counts as the end of the file only if nothing else explains it: a
                // pause, a stop or a seek may also have come in between. A camera waits up to 50
                // ms and tries again, so a failing source doesn't keep a processor busy.
                if (pace_ == Pace::Once && running_ && !ending_ && next_ == k)
                    stop_ = k; // the file ended early: its stream ends here
                else if (running_ && !ending_)
                    changed_.wait_for(guard, kMaxWait);
                continue;
            }
            ready = std::move(made);
            readyFrame = k;
            continue;
        }
        // Reckoned from the start of the segment, so rounding doesn't add up from frame to frame.
        // In PAL, with a segment from frame 10 at 2 s, frame 30 is due at 2 s + 20 * 40 ms = 2.8
        // s.
        const REFERENCE_TIME due = segmentStart_ + frameTime(system_, static_cast<int64_t>(k - segmentFrame_));
        if (paced()) {
            guard.unlock();
            const REFERENCE_TIME t = now();
            guard.lock();
            // The lock was free while the clock was read, so the frame may no longer be the one to
            // send.
            if (!running_ || ending_ || resync_ || next_ != k)
                continue;
            if (t < due) {
                // Turns 100 ns units into microseconds, rounded up: 1 unit left gives 1 and 95
                // give 10. Rounded down, the last unit would be a wait of zero and the loop would
                // spin.
                const auto wait = std::chrono::microseconds((due - t + 9) / 10);
                changed_.wait_for(guard, std::min<std::chrono::microseconds>(wait, kMaxWait));
                continue;
            }
            if (pace_ == Pace::Live && t - due > frameTime(system_, kMaxLateFrames)) {
                // Jumps to the frame whose time is now. In a PAL segment from frame 0 at time 0,
                // frame 10 is due at 0.4 s; at 3 s it is 2.6 s late, and the stream goes on with
                // frame 75.
                next_ = segmentFrame_ + static_cast<uint64_t>(frameAt(system_, t - segmentStart_));
                continue;
            }
        }
        // Advanced before the lock is released, so that a seek during the delivery has the last
        // word on next_.
        next_ = k + 1;
        ComPtr<IMediaSample> sample = std::move(ready);
        guard.unlock();
        send(sample.get(), due, k);
        // Gives up the thread's reference before locking again, so returning the buffer to its
        // allocator never happens under lock_.
        sample.reset();
        guard.lock();
    }
}

bool DvCaptureFilter::push(const BYTE* data, size_t length)
{
    const DWORD size = frameSize(system_);
    // The length is tested before the header is read, so systemOfHeader sees a full frame. A frame
    // of the other system is refused because the output type is already fixed.
    if (state() != State_Running || !data || length != size || systemOfHeader(data) != system_) {
        ++refused_;
        return false;
    }
    ComPtr<IMediaSample> sample;
    BYTE* buffer = nullptr;
    // The pushing thread never waits: if the receiver still holds all the buffers, the frame is
    // refused and counted.
    if (FAILED(out_.getBuffer(sample.out(), AM_GBF_NOWAIT)) || !sample || FAILED(sample->GetPointer(&buffer)) ||
        !buffer || sample->GetSize() < static_cast<LONG>(size)) {
        ++refused_;
        return false;
    }
    std::memcpy(buffer, data, size);
    sample->SetActualDataLength(static_cast<LONG>(size));
    uint64_t k = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The number is taken once the frame is certain to be sent, so refused frames leave no gap
        // in the media times.
        k = next_++;
    }
    send(sample.get(), now(), k);
    return true;
}

} // namespace platform::dshow::dv
