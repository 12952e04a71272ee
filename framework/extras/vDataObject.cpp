/*
 * Implements the shared COM part of the data objects and the one that carries a pointer through a
 * drag. The base counts references and answers E_NOTIMPL to writing, advising and filling a
 * caller's medium. The derived class serves two formats in global memory, and its GetData,
 * QueryGetData and EnumFormatEtc must name the same two.
 */
#include "framework/extras/vDataObject.h"

#include "framework/extras/vEnumFormat.h"
#include "framework/win/internal/globalCopy.h"
#include "framework/win/vDropObject.h"
#include "platform/com/stream.h"

#include <cstring>
#include <new>

namespace vwin {

HRESULT vDataObject::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDataObject) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG vDataObject::AddRef()
{
    return ++_refs;
}

ULONG vDataObject::Release()
{
    // Kept in a local because the object may be gone by the return. The decrement is atomic, so
    // one caller alone sees zero and deletes.
    const ULONG left = --_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT vDataObject::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

HRESULT vDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*)
{
    return E_NOTIMPL;
}

HRESULT vDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL)
{
    return E_NOTIMPL;
}

HRESULT vDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return E_NOTIMPL;
}

HRESULT vDataObject::DUnadvise(DWORD)
{
    return E_NOTIMPL;
}

HRESULT vDataObject::EnumDAdvise(IEnumSTATDATA**)
{
    return E_NOTIMPL;
}

vPointerDrag::vPointerDrag(const char16_t* type, void* pointer) : formatName(type), _pointer(pointer)
{
}

HRESULT vPointerDrag::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_POINTER;
    // tymed is a bit mask: a caller that accepts several media still gets global memory as long as
    // that bit is set.
    if (!(format->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    HGLOBAL block = nullptr;
    if (format->cfFormat == dropFormat::pointer) {
        // The address at its full width: a 32-bit word would cut a pointer of this build.
        block = internal::globalCopy(&_pointer, sizeof _pointer);
    } else if (format->cfFormat == dropFormat::text) {
        vcore::str name(formatName);
        const char* bytes = name.getStr();
        const size_t n = bytes ? std::strlen(bytes) : 0;
        // The terminator is copied too, so "ab" takes 3 bytes and a name without bytes takes 1.
        // The copy is needed because the local string ends with this branch.
        block = internal::globalCopy(bytes ? bytes : "", n + 1);
    } else {
        return DV_E_FORMATETC;
    }
    if (!block)
        return STG_E_MEDIUMFULL;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // With no release object named, the block passes to the receiver, who frees it through
    // ReleaseStgMedium.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT vPointerDrag::QueryGetData(FORMATETC* format)
{
    if (!format)
        return E_POINTER;
    if ((format->tymed & TYMED_HGLOBAL) &&
        (format->cfFormat == dropFormat::pointer || format->cfFormat == dropFormat::text))
        return S_OK;
    return S_FALSE;
}

HRESULT vPointerDrag::EnumFormatEtc(DWORD, IEnumFORMATETC** formats)
{
    if (!formats)
        return E_POINTER;
    auto* e = new (std::nothrow) vEnumFormat;
    if (!e) {
        *formats = nullptr;
        return E_OUTOFMEMORY;
    }
    e->add(new FORMATETC{static_cast<CLIPFORMAT>(dropFormat::pointer), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    e->add(new FORMATETC{static_cast<CLIPFORMAT>(dropFormat::text), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    *formats = e;
    return S_OK;
}

} // namespace vwin
