/*
 * Gives the DV pins two filters to sit on: a sink that records what reaches it and a source whose
 * output pin already has a DV type. The sink registers itself with its input pin and counts
 * samples and notifications, while its settings decide what it refuses.
 */
#include "fenrow/dv/tests/dvTestFilters.h"

#include "fenrow/dv/dvEnumPins.h"

#include <cstring>

namespace dvtest {

sinkFilter::sinkFilter() : _pin(new vvideo::dvInputPin(this, u"In", 0))
{
    _pin->registerSink(this);
}

sinkFilter::~sinkFilter()
{
    // Unregistering comes first because a reference held elsewhere can keep the pin alive after
    // this filter is gone.
    _pin->unregisterSink();
    _pin->Release();
}

HRESULT sinkFilter::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    auto* e = new vvideo::dvEnumPins;
    e->setPin(static_cast<IPin*>(_pin));
    *pins = e;
    return S_OK;
}

bool sinkFilter::receive(vvideo::dvInputPin*, IMediaSample* sample)
{
    // A refused sample is neither counted nor recorded.
    if (refuseSamples)
        return false;
    BYTE* data = nullptr;
    // The first four bytes are the frame's number; a shorter sample still counts as received but
    // adds no number.
    if (sample && sample->GetPointer(&data) == S_OK && data && sample->GetActualDataLength() >= 4) {
        int32_t n = 0;
        std::memcpy(&n, data, 4);
        lastNumber = n;
        std::lock_guard<std::mutex> guard(_lock);
        _numbers.push_back(n);
    }
    ++received;
    return true;
}

std::vector<int32_t> sinkFilter::numbers()
{
    // Returns a copy made under the lock, so the caller can walk it while receive appends.
    std::lock_guard<std::mutex> guard(_lock);
    return _numbers;
}

void sinkFilter::clearNumbers()
{
    std::lock_guard<std::mutex> guard(_lock);
    _numbers.clear();
}

bool sinkFilter::acceptFormat(vvideo::dvInputPin*, vvideo::dvMediaType& type)
{
    // GUID_NULL lets every major type through.
    return acceptMajor == GUID_NULL || type.majortype == acceptMajor;
}

void sinkFilter::notifyConnect(vvideo::dvInputPin*)
{
    ++connects;
}

void sinkFilter::notifyAllocator(vvideo::dvInputPin*)
{
    ++allocators;
}

void sinkFilter::notifyComplete(vvideo::dvInputPin*)
{
    ++completes;
}

sourceFilter::sourceFilter() : _pin(new vvideo::dvOutputPin(this, u"Out"))
{
    vvideo::dvMediaType type;
    type.initDVType(144000, true);
    _pin->setType(&type);
}

sourceFilter::~sourceFilter()
{
    _pin->Release();
}

HRESULT sourceFilter::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    auto* e = new vvideo::dvEnumPins;
    e->setPin(static_cast<IPin*>(_pin));
    *pins = e;
    return S_OK;
}

} // namespace dvtest
