/*
 * Walks a short list of media types for COM callers. setType fills the list, Next hands out copies
 * from the current position and moves it on, and Skip and Reset only move it. A position past the
 * end is allowed, and Next then gives nothing.
 */
#include "fenrow/dv/dvEnumMediaTypes.h"

#include "platform/com/oleauto.h"

#include <new>

namespace vvideo {

HRESULT dvEnumMediaTypes::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IEnumMediaTypes) {
        *out = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    return queryInterface(iid, out);
}

HRESULT dvEnumMediaTypes::Next(ULONG n, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    if (!types)
        return E_POINTER;
    ULONG given = 0;
    for (; given < n && _position < _types.size(); ++given, ++_position) {
        auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        if (!type)
            break;
        initMediaType(*type, 0);
        copyMediaType(*type, &_types[_position]);
        types[given] = type;
    }
    if (fetched)
        *fetched = given;
    // The end of the list and a failed allocation both cut the run short; the caller still owns
    // the types given so far.
    return given == n ? S_OK : S_FALSE;
}

HRESULT dvEnumMediaTypes::Skip(ULONG n)
{
    _position += n;
    // With two types held, Skip(1) from the start gives S_OK and Skip(2) gives S_FALSE.
    return _position >= _types.size() ? S_FALSE : S_OK;
}

HRESULT dvEnumMediaTypes::Reset()
{
    _position = 0;
    return S_OK;
}

HRESULT dvEnumMediaTypes::Clone(IEnumMediaTypes** copy)
{
    if (!copy)
        return E_POINTER;
    auto* clone = new (std::nothrow) dvEnumMediaTypes;
    if (!clone) {
        *copy = nullptr;
        return E_OUTOFMEMORY;
    }
    clone->_types = _types;
    *copy = clone;
    return S_OK;
}

bool dvEnumMediaTypes::setType(const AM_MEDIA_TYPE& type)
{
    if (_types.size() >= capacity)
        return false;
    _types.emplace_back(&type);
    return true;
}

} // namespace vvideo
