/*
 * Serves a list of format descriptors through a COM enumerator with one cursor, which Next and
 * Skip move forward and Reset rewinds. The object deletes itself when its last reference is
 * released.
 */
#include "framework/extras/vEnumFormat.h"

namespace vwin {

HRESULT vEnumFormat::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumFORMATETC) {
        *object = static_cast<IEnumFORMATETC*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG vEnumFormat::AddRef()
{
    return ++_refs;
}

ULONG vEnumFormat::Release()
{
    const ULONG left = --_refs;
    // Tested and returned from the copy: after the delete, `_refs` no longer exists.
    if (left == 0)
        delete this;
    return left;
}

HRESULT vEnumFormat::Next(ULONG count, FORMATETC* formats, ULONG* fetched)
{
    if (!formats)
        return E_POINTER;
    if (fetched)
        *fetched = 0;
    ULONG copied = 0;
    while (copied < count && _position < this->count()) {
        formats[copied++] = *object(_position++);
        if (fetched)
            *fetched = copied;
    }
    // With 3 records left, a request for 5 copies 3 and answers S_FALSE; a request for 3 answers
    // S_OK.
    return copied < count ? S_FALSE : S_OK;
}

HRESULT vEnumFormat::Skip(ULONG count)
{
    // Held at the end: a position that wrapped round would hand the records out again.
    const uint64_t moved = static_cast<uint64_t>(_position) + count;
    _position = moved > this->count() ? this->count() : static_cast<uint32_t>(moved);
    return S_OK;
}

HRESULT vEnumFormat::Reset()
{
    _position = 0;
    return S_OK;
}

HRESULT vEnumFormat::Clone(IEnumFORMATETC**)
{
    return E_NOTIMPL;
}

} // namespace vwin
