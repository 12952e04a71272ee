// A source filter for tests.

#include "platform/dshow/tests/filters/testSource.h"

#include "platform/dshow/kit/pins.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vtest {

namespace {

using platform::dshowkit::ComPtr;
using platform::dshowkit::MediaType;
using platform::dshowkit::OutputPin;

// Implements a source whose single worker thread pushes numbered, timestamped samples through the
// connected outputs, with a position that callers can read through one of two optional interfaces.
// Running starts the thread if there is none, pausing parks it on changed_, and stopping joins it.
// lock_ guards the flags, the next frame number and the stop position. The thread lets go of it
// around calls into the pins, so seeks and state changes get through while a delivery blocks.
const CLSID kTestSourceClass = {0x7E57A001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};

} // namespace

TestSource* TestSource::create(const Options& options)
{
    return new TestSource(options);
}

// The stream ends after the last frame by default: 100 frames of 400000 units give a stop position
// of 40000000, which is 4 seconds.
TestSource::TestSource(const Options& options)
    : Filter(kTestSourceClass), options_(options), stopPosition_(options.frames * options.period)
{
    for (const TestPin& spec : options_.pins) {
        platform::dshowkit::Pin* pin = nullptr;
        if (spec.direction == PINDIR_OUTPUT) {
            OutputPin& out = addOutput(spec.name);
            out.setTypes({MediaType(spec.major, spec.subtype)});
            out.setBuffers(4, options_.sampleSize);
            pin = &out;
        } else {
            pin = &addInput(spec.name);
        }
        pin->setCategory(spec.category);
    }
}

TestSource::~TestSource()
{
    endThread();
}

HRESULT TestSource::QueryInterface(REFIID iid, void** object)
{
    // IUnknown comes in through three bases; this override, like those of AddRef and Release,
    // sends them all to Filter's one implementation and count.
    return Filter::QueryInterface(iid, object);
}

HRESULT TestSource::queryExtra(REFIID iid, void** object)
{
    // The option decides which interface a caller may find. The cast matters, as each base has its
    // own address within the object.
    if (iid == IID_IMediaSeeking && options_.positions == Positions::Seeking) {
        *object = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    if (iid == IID_IMediaPosition && options_.positions == Positions::PositionOnly) {
        *object = static_cast<IMediaPosition*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

bool TestSource::streaming()
{
    std::lock_guard<std::mutex> guard(lock_);
    return thread_.joinable();
}

ULONG TestSource::references()
{
    // Release returns the count left, which is the count before the AddRef; the caller's own
    // reference is part of it.
    AddRef();
    return Release();
}

void TestSource::onRun(REFERENCE_TIME)
{
    std::lock_guard<std::mutex> guard(lock_);
    running_ = true;
    // A run after a pause finds the thread still joinable and only wakes it.
    if (options_.delivery != Delivery::None && !thread_.joinable())
        thread_ = std::thread([this] { deliverLoop(); });
    changed_.notify_all();
}

void TestSource::onPause(FILTER_STATE)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The loop sees this when it comes back for the next frame; one already on its way is not
    // called back.
    running_ = false;
    changed_.notify_all();
}

void TestSource::onStop()
{
    endThread();
}

// Serves both onStop and the destructor; without a thread it only resets the flags. next_ is left
// alone, so a later run goes on from there.
void TestSource::endThread()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = false;
        ending_ = true;
        // Takes the handle out under the lock but joins without it, because the loop needs lock_
        // to see ending_ and leave.
        thread = std::move(thread_);
    }
    changed_.notify_all();
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> guard(lock_);
    // Cleared only after the join: earlier, the old loop could miss it; left set, the next run's
    // loop would quit at once.
    ending_ = false;
    endSent_ = false;
}

void TestSource::deliverLoop()
{
    // Holds the lock except while calling pins. After each wait the loop starts over and checks
    // every flag again, so a spurious wakeup does no harm.
    std::unique_lock<std::mutex> guard(lock_);
    bool first = true;
    while (!ending_) {
        if (!running_) {
            changed_.wait(guard);
            continue;
        }
        // A frame is due only if it starts before the stop position. With a period of 400000 and a
        // stop at 1000000, frames 0, 1 and 2 go out; frame 3 would start at 1200000, so the end
        // follows.
        if (options_.delivery == Delivery::Frames &&
            (next_ >= options_.frames || next_ * options_.period >= stopPosition_)) {
            if (endSent_) {
                changed_.wait(guard); // until a seek or the end
                continue;
            }
            // Set before unlocking, so that a seek during the calls below can clear it again and
            // have its effect.
            endSent_ = true;
            guard.unlock();
            for (auto& pin : pins())
                if (pin->direction() == PINDIR_OUTPUT && pin->connected())
                    static_cast<OutputPin&>(*pin).deliverEndOfStream();
            guard.lock();
            continue;
        }
        // The first frame of a thread goes out without a wait. Dividing by 10 turns 100-ns units
        // into microseconds: 400000 becomes 40000, or 40 ms.
        if (options_.delivery == Delivery::Endless && !first) {
            // A camera's pace: one frame a period.
            changed_.wait_for(guard, std::chrono::microseconds(options_.period / 10));
            if (ending_ || !running_)
                continue;
        }
        first = false;
        // Advanced before unlocking, so a seek made during the delivery sets the next frame and is
        // not overwritten.
        const LONG frame = next_++;
        guard.unlock();
        deliverFrame(frame);
        guard.lock();
    }
}

// Runs without lock_. Each connected output gets a sample of its own with the same number, and
// delivered_ grows once per pin that accepts it: by two for a frame taken by two pins.
void TestSource::deliverFrame(LONG frame)
{
    for (auto& pin : pins()) {
        if (pin->direction() != PINDIR_OUTPUT || !pin->connected())
            continue;
        auto& out = static_cast<OutputPin&>(*pin);
        ComPtr<IMediaSample> sample;
        if (FAILED(out.getBuffer(sample.out())) || !sample)
            return; // stopping: the allocator was decommitted
        BYTE* data = nullptr;
        if (SUCCEEDED(sample->GetPointer(&data)) && sample->GetSize() >= 4) {
            const uint32_t number = static_cast<uint32_t>(frame);
            std::memcpy(data, &number, 4);
        }
        REFERENCE_TIME start = frame * options_.period;
        REFERENCE_TIME end = start + options_.period;
        sample->SetTime(&start, &end);
        sample->SetSyncPoint(TRUE);
        if (SUCCEEDED(out.deliver(sample.get())))
            ++delivered_;
    }
}

HRESULT TestSource::SetTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT TestSource::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = this->duration();
    return S_OK;
}

HRESULT TestSource::GetCurrentPosition(LONGLONG* position)
{
    if (!position)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *position = next_ * options_.period;
    return S_OK;
}

HRESULT TestSource::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    std::lock_guard<std::mutex> guard(lock_);
    switch (currentFlags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
        // Rounds down to a whole frame: 1000000 at a period of 400000 selects frame 2. The clamp
        // allows options_.frames itself, the position just past the last frame.
        next_ = static_cast<LONG>(std::clamp<LONGLONG>(*current / options_.period, 0, options_.frames));
        break;
    case AM_SEEKING_RelativePositioning:
        // The offset is cut to whole frames before it is added, so 1000000 moves on by 2 frames
        // and -1000000 back by 2.
        next_ = static_cast<LONG>(std::clamp<LONGLONG>(next_ + *current / options_.period, 0, options_.frames));
        break;
    default:
        break;
    }
    if ((stopFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning)
        stopPosition_ = std::clamp<LONGLONG>(*stop, 0, duration());
    // Lets a loop parked after its end of stream deliver from the new position, and announce the
    // end anew.
    endSent_ = false;
    changed_.notify_all();
    return S_OK;
}

HRESULT TestSource::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    if (!current || !stop)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *current = next_ * options_.period;
    *stop = stopPosition_;
    return S_OK;
}

HRESULT TestSource::get_Duration(REFTIME* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = static_cast<double>(this->duration()) / 1e7;
    return S_OK;
}

HRESULT TestSource::get_CurrentPosition(REFTIME* position)
{
    if (!position)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *position = static_cast<double>(next_ * options_.period) / 1e7;
    return S_OK;
}

} // namespace vtest
