#pragma once

#include "platform/dshow/mediaTypes.h"

namespace platform::dshowkit {

// The record's format block and object freed, the record zeroed.
void freeMediaType(AM_MEDIA_TYPE& type);
// A record from CoTaskMemAlloc freed with its block, as enumerators hand them out.
void deleteMediaType(AM_MEDIA_TYPE* type);
// `out` (whose old block is not freed) receives a copy of `in` with its own block; false when
// memory runs out (then `out` is empty).
bool copyMediaType(AM_MEDIA_TYPE& out, const AM_MEDIA_TYPE& in);

// A media type that owns its format block.
class MediaType {
public:
    MediaType();
    explicit MediaType(const AM_MEDIA_TYPE& type);
    // A type of the major and subtype with `size` bytes of `format` (copied) of `formatType`.
    MediaType(const GUID& major, const GUID& subtype, const GUID& formatType = GUID_NULL,
              const void* format = nullptr, ULONG size = 0);
    MediaType(const MediaType& other);
    MediaType& operator=(const MediaType& other);
    ~MediaType();

    const AM_MEDIA_TYPE& get() const { return type_; }
    AM_MEDIA_TYPE& get() { return type_; }
    bool empty() const { return type_.majortype == GUID_NULL; }
    void clear() { freeMediaType(type_); }

    // Whether `other` is of this type: the same major type, and the same subtype and format
    // type where this one names them.
    bool covers(const AM_MEDIA_TYPE& other) const;
    // A copy from CoTaskMemAlloc with its own block, as enumerators hand out; null on no memory.
    AM_MEDIA_TYPE* newCopy() const;

private:
    AM_MEDIA_TYPE type_;
};

} // namespace platform::dshowkit
