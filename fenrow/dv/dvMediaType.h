#pragma once

#include "platform/dshow/mediaTypes.h"

#include <cstdint>

namespace vvideo {

// The platform's media type record, managed: the DV library's pins, files and filters keep their
// types in it. Format blocks come from the COM task allocator, as every DirectShow peer frees
// them.

// Zeroes the record; with a non-zero size it gets a zeroed format block of that size.
void initMediaType(AM_MEDIA_TYPE& type, uint32_t cbFormat);
// Every field of `src` (nothing when it is null), with a format block of its own for `dst`.
// What `dst` held is not freed: callers clear it first.
void copyMediaType(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE* src);
// Frees the format block and zeroes the record.
void clearMediaType(AM_MEDIA_TYPE& type);

class dvMediaType : public AM_MEDIA_TYPE {
public:
    dvMediaType();
    dvMediaType(const dvMediaType& other);
    explicit dvMediaType(const AM_MEDIA_TYPE* other);
    ~dvMediaType();
    dvMediaType& operator=(const dvMediaType& other);
    dvMediaType& operator=(const AM_MEDIA_TYPE* other);

    // A fresh record with a format block of cbFormat bytes, copied from `format` when given.
    void initType(uint32_t cbFormat, const void* format);

    // Builders; each replaces what the record held.
    // DV video as a video type: 720 × 480 for 120000-byte frames, else 720 × 576; a time per
    // frame of 0xFFFFFFFF takes the system's.
    void initVideoType(uint32_t frameSize, uint32_t timePerFrame);
    // DV as the splitter gives it (video true) or as the camera does, interleaved (false).
    void initDVType(uint32_t frameSize, bool video);
    // Uncompressed video: bpp 24 RGB24, -1 YUY2, -2 UYVY, anything else RGB32; a negative
    // time per frame takes the one the height suggests.
    void initVideoType(uint32_t width, uint32_t height, int bpp, int timePerFrame);
    void initAudioType(int samplesPerSec, int channels, int bitsPerSample);

    // Queries; 0 for a record whose format block says nothing of it.
    uint32_t width() const;
    uint32_t height() const;
    uint32_t bpp() const;
    uint32_t frameSize() const;
    int64_t timePerFrame() const;
    void setTimePerFrame(int64_t timePerFrame);

    // The format block as its record, or null when the format type says otherwise or the
    // block is too short for it.
    VIDEOINFOHEADER* videoInfo() const;
    VIDEOINFOHEADER2* videoInfo2() const;
    WAVEFORMATEX* waveFormatEx() const;
    DVINFO* dvInfo() const;
    BITMAPINFOHEADER* bmiHeader() const;
    bool isVideo() const;
    bool isAudio() const;

private:
    // Ready for a builder: the old block freed, then a zeroed one of `size` bytes.
    void _fresh(const GUID& major, const GUID& subtype, const GUID& format, uint32_t size);
};

} // namespace vvideo
