/*
 * Each sample runs from the input pin through receive into the store and on to the preview pin.
 * The state lock is given back before the receive lock is taken, so setPause and frameCount need
 * not wait while a frame is stored or forwarded. The input must be connected before init, which
 * takes the frame size and period from that pin's type.
 */
#include "fenrow/dv/dvRecFilter.h"

#include "fenrow/dv/dvInputPin.h"
#include "fenrow/dv/dvOutputPin.h"
#include "fenrow/dv/internal/pinQueries.h"
#include "fenrow/dv/internal/semaphoreGuard.h"

#include <new>

namespace vvideo {

namespace {

constexpr int kStateWait = 1000;
// A receive waits this long for the one before it to leave.
constexpr int kReceiveWait = 4000;

} // namespace

dvRecFilter::dvRecFilter()
    : _input(new dvInputPin(this, u"Input", 0)), _preview(new dvOutputPin(this, u"Preview"))
{
    _input->registerSink(this);
}

dvRecFilter::~dvRecFilter()
{
    done();
    _input->unregisterSink();
    _input->Release();
    _preview->Release();
}

bool dvRecFilter::init(uint32_t count)
{
    const dvMediaType type(_input->type());
    {
        internal::semaphoreGuard guard(*this);
        _paused = false;
        _received = 0;
    }
    const bool ready = _store.init(type.frameSize(), static_cast<uint64_t>(type.timePerFrame()), count);
    _stopped = false;
    return ready;
}

void dvRecFilter::done()
{
    {
        internal::semaphoreGuard guard(*this);
        _stopped = true;
    }
    // A receive that saw the flag clear holds the receive lock until its frame is through; the
    // ring is never freed under it.
    internal::lockFully(_receiveLock);
    _store.done();
    _receiveLock.unlock();
}

bool dvRecFilter::receive(dvInputPin*, IMediaSample* sample)
{
    if (!sample || _stopped)
        return false;
    bool paused = false;
    {
        internal::boundedGuard guard(*this, kStateWait);
        if (!guard.held())
            return false;
        paused = _paused;
        // Counted before the receive lock is had, so a frame dropped by the wait below still
        // counts.
        ++_received;
    }
    internal::boundedGuard guard(_receiveLock, kReceiveWait);
    // The flag is read again because done may have set it and ended the store during the wait.
    if (!guard.held() || _stopped)
        return false;
    if (!paused)
        _store.add(sample);
    // Null pointers clear the sample's times, so a renderer shows it on arrival; the store has had
    // the sample before that.
    sample->SetTime(nullptr, nullptr);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(TRUE);
    _preview->sendSample(sample);
    return true;
}

bool dvRecFilter::acceptFormat(dvInputPin*, dvMediaType&)
{
    return true;
}

void dvRecFilter::notifyConnect(dvInputPin*)
{
    _preview->setType(&_input->type());
}

void dvRecFilter::notifyAllocator(dvInputPin*)
{
    IMemAllocator* allocator = nullptr;
    if (_input->GetAllocator(&allocator) != S_OK)
        return;
    _preview->setMem(allocator);
    // GetAllocator handed out a reference of its own, given back here.
    allocator->Release();
}

void dvRecFilter::getMediaType(AM_MEDIA_TYPE& type)
{
    copyMediaType(type, &_input->type());
}

HRESULT dvRecFilter::EnumPins(IEnumPins** pins)
{
    return internal::enumeratePins({static_cast<IPin*>(_input), static_cast<IPin*>(_preview)}, pins);
}

bool dvRecFilter::paused()
{
    internal::boundedGuard guard(*this, kStateWait);
    return _paused;
}

void dvRecFilter::setPause(bool on)
{
    internal::semaphoreGuard guard(*this);
    _paused = on;
}

uint32_t dvRecFilter::frameCount()
{
    internal::boundedGuard guard(*this, kStateWait);
    // Without the lock the count stays as it is, and the next call that gets the lock reports
    // those frames.
    if (!guard.held())
        return 0;
    const uint32_t n = _received;
    _received = 0;
    return n;
}

} // namespace vvideo
