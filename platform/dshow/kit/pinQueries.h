#pragma once

// Questions about pins and filters asked through their interfaces, for the graph, the capture
// graph builder and the filters themselves.

#include "platform/dshow/graph.h"
#include "platform/dshow/kit/comPtr.h"

#include <string>
#include <vector>

namespace platform::dshowkit {

// The filter's pins in its order, each with a reference; empty when it has no enumerator.
std::vector<ComPtr<IPin>> pinsOf(IBaseFilter* filter);
// The pin's direction; PINDIR_INPUT when it does not answer.
PIN_DIRECTION directionOf(IPin* pin);
bool isConnected(IPin* pin);
// The pin's filter, with a reference; empty when it names none.
ComPtr<IBaseFilter> ownerOf(IPin* pin);
// The pin's name; empty when it does not answer.
std::u16string pinName(IPin* pin);
// The filter's name in its graph; empty when it does not answer.
std::u16string filterName(IBaseFilter* filter);
// The pin's category (IKsPropertySet); GUID_NULL when it has none.
GUID pinCategory(IPin* pin);
// Whether one of the types the pin enumerates has the major type.
bool offersMajorType(IPin* pin, const GUID& major);

} // namespace platform::dshowkit
