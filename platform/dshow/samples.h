#pragma once

// Media samples and their allocators. An allocator owns a fixed set of buffers; a committed
// allocator hands them out as samples, and a sample goes back to its allocator on its last
// Release.

#include "platform/dshow/errors.h"
#include "platform/dshow/mediaTypes.h"

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers; // number of buffers
    LONG cbBuffer; // usable bytes of each
    LONG cbAlign;  // alignment of each buffer's usable bytes, a power of 2
    LONG cbPrefix; // bytes kept free before the usable ones
};

struct IMediaSample : IUnknown {
    // The usable bytes of the buffer, and how many there are.
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetSize() = 0;
    // Stream times in 100-ns units; VFW_E_SAMPLE_TIME_NOT_SET when the sample carries none.
    // SetTime(null, null) clears them; an end time needs a start time.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    // The flags answer S_OK when set and S_FALSE when not.
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL on) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL on) = 0;
    // The bytes of the buffer that hold data: all of them when the sample is handed out.
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL on) = 0;
    // Media times (frame numbers or positions of the source); VFW_E_MEDIA_TIME_NOT_SET when
    // none. SetMediaTime(null, null) clears them.
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
    virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;

protected:
    ~IMediaSample() = default;
};
PLATFORM_INTERFACE_ID(IMediaSample)

struct IMemAllocator : IUnknown {
    // Asks for buffers; `actual` receives what the allocator will make. Refused while committed
    // (VFW_E_ALREADY_COMMITTED) or while samples are out (VFW_E_BUFFERS_OUTSTANDING); an
    // alignment that is no power of 2 gives VFW_E_BADALIGN.
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
    // Makes the buffers (VFW_E_SIZENOTSET before SetProperties) and starts handing them out.
    virtual HRESULT Commit() = 0;
    // Stops handing out buffers: every blocked GetBuffer returns VFW_E_NOT_COMMITTED. The
    // memory goes when the last sample out comes back.
    virtual HRESULT Decommit() = 0;
    // A free buffer as a sample with one reference, waiting until one is free unless `flags`
    // hold AM_GBF_NOWAIT (then VFW_E_TIMEOUT at once); the times are ignored.
    // VFW_E_NOT_COMMITTED while decommitted.
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) = 0;
    // Takes a sample back; called by the sample on its last Release.
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;

protected:
    ~IMemAllocator() = default;
};
PLATFORM_INTERFACE_ID(IMemAllocator)

constexpr DWORD AM_GBF_NOWAIT = 4;

// The system memory allocator.
extern PLATFORM_API const CLSID CLSID_MemoryAllocator;
