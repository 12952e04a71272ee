// Media types that own their format blocks.

#include "platform/dshow/kit/mediaType.h"

#include "platform/com/oleauto.h"

#include <cstring>

namespace platform::dshowkit {

// Copies, frees and compares media type records. Copies are made by copyMediaType and released by
// freeMediaType, so each record has its own CoTaskMemAlloc block and its own reference on pUnk.
// copyMediaType does not free what the target held, so an assignment must free first. A freed
// record is zeroed, and freeing it again finds nothing to do.
void freeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat)
        CoTaskMemFree(type.pbFormat);
    if (type.pUnk)
        type.pUnk->Release();
    std::memset(&type, 0, sizeof type);
}

void deleteMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    freeMediaType(*type);
    CoTaskMemFree(type);
}

bool copyMediaType(AM_MEDIA_TYPE& out, const AM_MEDIA_TYPE& in)
{
    out = in;
    // The assignment also copied the pointer to the source's block; cleared at once, it cannot end
    // up with two owners.
    out.pbFormat = nullptr;
    out.cbFormat = 0;
    if (in.cbFormat && in.pbFormat) {
        out.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(in.cbFormat));
        if (!out.pbFormat) {
            // Zeroed rather than freed, because pUnk has no reference of its own yet.
            std::memset(&out, 0, sizeof out);
            return false;
        }
        std::memcpy(out.pbFormat, in.pbFormat, in.cbFormat);
        out.cbFormat = in.cbFormat;
    }
    if (out.pUnk)
        out.pUnk->AddRef();
    return true;
}

MediaType::MediaType()
{
    std::memset(&type_, 0, sizeof type_);
}

MediaType::MediaType(const AM_MEDIA_TYPE& type)
{
    copyMediaType(type_, type);
}

MediaType::MediaType(const GUID& major, const GUID& subtype, const GUID& formatType, const void* format, ULONG size)
{
    std::memset(&type_, 0, sizeof type_);
    AM_MEDIA_TYPE in = type_;
    in.majortype = major;
    in.subtype = subtype;
    in.bFixedSizeSamples = TRUE;
    in.formattype = formatType;
    in.cbFormat = format ? size : 0;
    in.pbFormat = static_cast<BYTE*>(const_cast<void*>(format));
    copyMediaType(type_, in);
}

MediaType::MediaType(const MediaType& other)
{
    copyMediaType(type_, other.type_);
}

MediaType& MediaType::operator=(const MediaType& other)
{
    // Assigning to itself would free the block before copying it.
    if (this != &other) {
        freeMediaType(type_);
        copyMediaType(type_, other.type_);
    }
    return *this;
}

MediaType::~MediaType()
{
    freeMediaType(type_);
}

bool MediaType::covers(const AM_MEDIA_TYPE& other) const
{
    if (type_.majortype != other.majortype)
        return false;
    // A video type without a subtype covers RGB24 video, but an RGB24 type does not cover one
    // without a subtype. The major type has no such wildcard.
    if (type_.subtype != GUID_NULL && type_.subtype != other.subtype)
        return false;
    return type_.formattype == GUID_NULL || type_.formattype == other.formattype;
}

AM_MEDIA_TYPE* MediaType::newCopy() const
{
    auto* out = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!out)
        return nullptr;
    if (!copyMediaType(*out, type_)) {
        CoTaskMemFree(out);
        return nullptr;
    }
    return out;
}

} // namespace platform::dshowkit
