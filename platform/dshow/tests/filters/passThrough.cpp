// A filter for tests that passes samples on.

#include "platform/dshow/tests/filters/passThrough.h"

#include "platform/dshow/kit/pins.h"

namespace vtest {

namespace {

const CLSID kPassThroughClass = {0x7E57A001, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};

} // namespace

PassThrough* PassThrough::create()
{
    return new PassThrough;
}

PassThrough::PassThrough() : Filter(kPassThroughClass), in_(addInput(u"In")), out_(addOutput(u"Out")) {}

HRESULT PassThrough::receive(platform::dshowkit::InputPin&, IMediaSample* sample)
{
    // Downstream refusing the sample is its own business, as with any filter that passes on.
    if (out_.connected())
        out_.deliver(sample);
    return S_OK;
}

void PassThrough::endOfStream(platform::dshowkit::InputPin&)
{
    if (out_.connected())
        out_.deliverEndOfStream();
}

void PassThrough::pinConnected(platform::dshowkit::Pin& pin)
{
    if (&pin == &in_)
        out_.setTypes({in_.connectionType()});
}

void PassThrough::pinDisconnected(platform::dshowkit::Pin& pin)
{
    if (&pin == &in_)
        out_.setTypes({});
}

} // namespace vtest
