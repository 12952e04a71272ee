#pragma once

// The OLE picture: a picture file decoded from a stream into a bitmap that the picture object
// owns. BMP, ICO, JPEG and GIF files are read, as the system's picture decoder reads them; PNG
// is not among them. Every picture, icons included, is handed out as a 32-bit bitmap
// (bottom-up DIB section) of the file's pixels, opaque where the file has no alpha channel.

#include "platform/com/stream.h"

using OLE_HANDLE = UINT;

// The data is no picture this decoder reads, or is damaged or too large.
constexpr HRESULT CTL_E_INVALIDPICTURE = static_cast<HRESULT>(0x800A01E1u);

struct IPicture : IUnknown {
    // The bitmap, owned by the picture: it is deleted when the picture is released.
    virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;

protected:
    ~IPicture() = default;
};

extern PLATFORM_API const IID IID_IPicture;

namespace platform {
template <>
struct InterfaceId<IPicture> {
    static const IID& value() { return IID_IPicture; }
};
} // namespace platform

// Reads `size` bytes of the stream (all that is left for 0 or less) and decodes them. `runMode`
// is not used. The picture is asked for `iid` (IID_IPicture or IID_IUnknown) and handed out with
// one reference.
extern "C" PLATFORM_API HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL runMode, REFIID iid, void** picture);
