// A renderer for tests that counts what it receives.

#include "platform/dshow/tests/filters/countingSink.h"

#include "platform/dshow/kit/pins.h"

#include <cstring>

namespace vtest {

namespace {

const CLSID kCountingSinkClass = {0x7E57A001, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};

} // namespace

CountingSink* CountingSink::create(const GUID& major)
{
    return new CountingSink(major);
}

CountingSink::CountingSink(const GUID& major) : Filter(kCountingSinkClass)
{
    platform::dshowkit::InputPin& in = addInput(u"Input");
    if (major != GUID_NULL)
        in.setTypes({platform::dshowkit::MediaType(major, GUID_NULL)});
}

HRESULT CountingSink::receive(platform::dshowkit::InputPin&, IMediaSample* sample)
{
    BYTE* data = nullptr;
    if (SUCCEEDED(sample->GetPointer(&data)) && sample->GetActualDataLength() >= 4) {
        uint32_t frame = 0;
        std::memcpy(&frame, data, 4);
        lastFrame_ = static_cast<LONG>(frame);
    }
    ++samples_;
    return S_OK;
}

void CountingSink::endOfStream(platform::dshowkit::InputPin&)
{
    // Counted after the report, so a test that saw the count knows the graph has the report.
    notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    ++endsOfStream_;
}

} // namespace vtest
