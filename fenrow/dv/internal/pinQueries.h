#pragma once

// The answers both pin classes give alike, over their own fields.

#include "fenrow/dv/dvMediaType.h"
#include "platform/dshow/filters.h"

#include <initializer_list>

namespace vvideo::internal {

// A pin's name: at most 127 characters and a terminator.
void copyPinName(char16_t (&to)[128], const char16_t* from);
// The peer with one reference; VFW_E_NOT_CONNECTED without one.
HRESULT connectedTo(IPin* connected, IPin** out);
// A copy of `type` with its own format block.
HRESULT connectionType(const dvMediaType& type, AM_MEDIA_TYPE* out);
// The filter with one reference, the direction and the name.
HRESULT pinInfo(IBaseFilter* filter, PIN_DIRECTION direction, const char16_t (&name)[128], PIN_INFO* out);
HRESULT pinDirection(PIN_DIRECTION direction, PIN_DIRECTION* out);
// The name from the COM task allocator.
HRESULT pinId(const char16_t (&name)[128], LPWSTR* out);
// A filter's enumerator over `pins`, in this order; E_POINTER for a null `out`.
HRESULT enumeratePins(std::initializer_list<IPin*> pins, IEnumPins** out);

} // namespace vvideo::internal
