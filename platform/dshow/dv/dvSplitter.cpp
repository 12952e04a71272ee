// The DV splitter: an interleaved DV stream in, its video out, a whole DIF frame a sample.
// Nothing in the system takes DV audio, so it has no audio pin.

#include "platform/dshow/internal/dvDevices.h"

#include "platform/dshow/internal/dvFormat.h"
#include "platform/dshow/kit/pins.h"
#include "platform/dshow/video.h"
#include "platform/internal/comObject.h"

#include <atomic>

namespace platform::dshow::dv {

namespace {

using platform::dshowkit::InputPin;
using platform::dshowkit::MediaType;
using platform::dshowkit::OutputPin;
using platform::dshowkit::Pin;

class DvSplitter final : public platform::dshowkit::Filter {
public:
    DvSplitter() : Filter(CLSID_DVSplitter), in_(addInput(u"Input")), out_(addOutput(u"DVVidOut0"))
    {
        in_.setTypes({MediaType(MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo)});
    }

    HRESULT checkInputType(InputPin&, const AM_MEDIA_TYPE& type) override
    {
        return type.majortype == MEDIATYPE_Interleaved && systemOfType(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT checkOutputType(OutputPin& pin, const AM_MEDIA_TYPE& type) override
    {
        // The video pin offers its type only once the input knows the system.
        return in_.connected() ? Filter::checkOutputType(pin, type) : VFW_E_TYPE_NOT_ACCEPTED;
    }

    void pinConnected(Pin& pin) override
    {
        if (&pin != &in_)
            return;
        const std::optional<System> system = systemOfType(in_.connectionType().get());
        system_ = system.value_or(System::Pal);
        out_.setTypes({videoType(system_)});
    }

    void pinDisconnected(Pin& pin) override
    {
        if (&pin == &in_)
            out_.setTypes({});
    }

    // The frame goes on as it came, without a copy and without waiting for a buffer; a sample
    // that is not one whole frame cannot be split and is dropped.
    HRESULT receive(InputPin&, IMediaSample* sample) override
    {
        if (sample->GetActualDataLength() != static_cast<LONG>(frameSize(system_)))
            return S_OK;
        const HRESULT hr = out_.deliver(sample);
        return hr == VFW_E_NOT_CONNECTED ? S_OK : hr;
    }

    void endOfStream(InputPin&) override { out_.deliverEndOfStream(); }

private:
    ~DvSplitter() override = default;

    InputPin& in_;
    OutputPin& out_;
    std::atomic<System> system_{System::Pal};
};

} // namespace

HRESULT createDvSplitter(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* splitter = new (std::nothrow) DvSplitter;
    if (!splitter)
        return E_OUTOFMEMORY;
    const HRESULT hr = splitter->QueryInterface(iid, object);
    splitter->Release();
    return hr;
}

} // namespace platform::dshow::dv
