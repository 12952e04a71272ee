#pragma once

// Data transfer between COM objects: format descriptors, storage media, the data object that
// offers its data in them and the enumerator of its formats. Drag and drop
// (platform/com/dragDrop.h) hands a data object from the source to the target.

#include "platform/com/stream.h"
#include "platform/com/unknown.h"

using CLIPFORMAT = WORD;

// Media a transfer may use; a descriptor names every medium it accepts.
enum TYMED : DWORD {
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64,
};

enum DVASPECT : DWORD {
    DVASPECT_CONTENT = 1,
    DVASPECT_THUMBNAIL = 2,
    DVASPECT_ICON = 4,
    DVASPECT_DOCPRINT = 8,
};

enum DATADIR : DWORD {
    DATADIR_GET = 1,
    DATADIR_SET = 2,
};

// The device a rendering is meant for. Transfers here never name one: the type is only named.
struct DVTARGETDEVICE;

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd; // null: the screen
    DWORD dwAspect;
    LONG lindex;         // -1: all of it
    DWORD tymed;
};

// One rendering. Whoever receives it releases it with ReleaseStgMedium; a non-null
// pUnkForRelease is released in place of freeing the data.
struct STGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
    };
    IUnknown* pUnkForRelease;
};

constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DV_E_LINDEX = static_cast<HRESULT>(0x80040068u);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006Bu);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = static_cast<HRESULT>(0x80040003u);
constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;

// Advise connections are not offered by any data object here: the interfaces are only named.
struct IAdviseSink;
struct IEnumSTATDATA;

struct IEnumFORMATETC : IUnknown {
    // Copies up to `count` descriptors; S_FALSE when fewer were left. `fetched` may be null.
    virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** copy) = 0;

protected:
    ~IEnumFORMATETC() = default;
};

struct IDataObject : IUnknown {
    // A new rendering of the format in one of the media the descriptor accepts; the caller owns
    // what `medium` receives.
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    // S_OK when GetData would succeed for the descriptor.
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* format, FORMATETC* canonical) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** advises) = 0;

protected:
    ~IDataObject() = default;
};

extern PLATFORM_API const IID IID_IDataObject;
extern PLATFORM_API const IID IID_IEnumFORMATETC;

namespace platform {
template <>
struct InterfaceId<IDataObject> {
    static const IID& value() { return IID_IDataObject; }
};
template <>
struct InterfaceId<IEnumFORMATETC> {
    static const IID& value() { return IID_IEnumFORMATETC; }
};
} // namespace platform

// Frees the rendering (or releases pUnkForRelease in its place) and empties the medium.
PLATFORM_API void ReleaseStgMedium(STGMEDIUM* medium);
