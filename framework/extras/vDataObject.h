#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "platform/com/dataObject.h"

#include <atomic>

namespace vwin {

// The framework's data objects: reference counted, created with one reference that their creator
// keeps for as long as it uses them; the last release deletes them. They offer their data only
// for reading, and no advise connections.
class V_EXPORT vDataObject : public IDataObject {
public:
    vDataObject() = default;
    vDataObject(const vDataObject&) = delete;
    vDataObject& operator=(const vDataObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) override;
    HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT DUnadvise(DWORD connection) override;
    HRESULT EnumDAdvise(IEnumSTATDATA** advises) override;

protected:
    virtual ~vDataObject() = default;

private:
    std::atomic<ULONG> _refs{1};
};

// The data of a drag that carries a pointer to an object of this process, tagged with a type
// name: the pointer in the private format 513 and the name as 8-bit text (format 1), both in
// global memory. The receiving side reads them with vDropObject::decodePointer.
class V_EXPORT vPointerDrag : public vDataObject {
public:
    // `type` is copied; `pointer` is only carried, never used.
    vPointerDrag(const char16_t* type, void* pointer);

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(FORMATETC* format) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;

    vcore::str formatName;

protected:
    ~vPointerDrag() override = default;

private:
    void* _pointer;
};

} // namespace vwin
