// Questions about pins and filters asked through their interfaces.

#include "platform/dshow/kit/pinQueries.h"

#include "platform/dshow/kit/mediaType.h"

namespace platform::dshowkit {

// Asks pins and filters about themselves through their interfaces and returns plain values. A
// failed call gives an empty or default answer, not an error, so callers cannot tell the two
// apart. References that the queried object hands out are either taken over by a ComPtr or
// released before returning.
std::vector<ComPtr<IPin>> pinsOf(IBaseFilter* filter)
{
    std::vector<ComPtr<IPin>> out;
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.out())) || !pins)
        return out;
    // Bounded: a filter with more pins than this is not a filter of ours.
    for (int i = 0; i < 1024; ++i) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK || fetched != 1 || !pin)
            break;
        // The ComPtr takes over the reference that Next added.
        out.emplace_back(pin);
    }
    return out;
}

PIN_DIRECTION directionOf(IPin* pin)
{
    PIN_DIRECTION direction = PINDIR_INPUT;
    // A failure reads as an input pin, so a caller that needs an output pin rejects it.
    if (!pin || FAILED(pin->QueryDirection(&direction)))
        return PINDIR_INPUT;
    return direction;
}

bool isConnected(IPin* pin)
{
    ComPtr<IPin> peer;
    return pin && SUCCEEDED(pin->ConnectedTo(peer.out())) && peer;
}

ComPtr<IBaseFilter> ownerOf(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return {};
    // QueryPinInfo added a reference to the filter, and the result takes it over.
    return ComPtr<IBaseFilter>(info.pFilter);
}

std::u16string pinName(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return {};
    // Only the name is wanted, so the reference to the filter is given back.
    if (info.pFilter)
        info.pFilter->Release();
    // Ends the text even if the pin filled the whole array.
    info.achName[MAX_PIN_NAME - 1] = 0;
    return info.achName;
}

std::u16string filterName(IBaseFilter* filter)
{
    FILTER_INFO info{};
    if (!filter || FAILED(filter->QueryFilterInfo(&info)))
        return {};
    if (info.pGraph)
        info.pGraph->Release();
    info.achName[MAX_FILTER_NAME - 1] = 0;
    return info.achName;
}

GUID pinCategory(IPin* pin)
{
    auto properties = ComPtr<IKsPropertySet>::query(pin);
    GUID category = GUID_NULL;
    DWORD returned = 0;
    // The size must match as well, so a partly filled GUID is not returned.
    if (!properties ||
        properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &returned) !=
            S_OK ||
        returned != sizeof category)
        return GUID_NULL;
    return category;
}

bool offersMajorType(IPin* pin, const GUID& major)
{
    ComPtr<IEnumMediaTypes> types;
    if (!pin || FAILED(pin->EnumMediaTypes(types.out())) || !types)
        return false;
    for (int i = 0; i < 1024; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &type, &fetched) != S_OK || fetched != 1 || !type)
            return false;
        const bool match = type->majortype == major;
        // The major type was compared first, because this frees the record.
        deleteMediaType(type);
        if (match)
            return true;
    }
    return false;
}

} // namespace platform::dshowkit
