/*
 * Builds, copies and reads DirectShow media type records whose format block belongs to the record.
 * The free functions handle the raw memory, and the class calls them so that each record frees its
 * own block and interface reference exactly once. Builders go through _fresh, which drops the old
 * content, and then fill the new block. Queries go through the typed accessors, which check format
 * type and block size before any cast, so a record with no usable block answers 0 or null.
 */
#include "fenrow/dv/dvMediaType.h"

#include "platform/com/oleauto.h"

#include <algorithm>
#include <cstring>

namespace vvideo {

namespace {

// A PAL frame, and the system flag of the DV audio pack that says 625/50.
constexpr uint32_t kPalFrameSize = 144000;
constexpr uint32_t kNtscFrameSize = 120000;
constexpr DWORD kPalFlag = 0x200000;
constexpr int64_t kPalTimePerFrame = 400000;
constexpr int64_t kNtscTimePerFrame = 333333;
// DV's bit rate as the camera states it, whatever the system.
constexpr DWORD kDVBitRate = 28800000;

// Bits per second from the bytes of a frame and its duration: 144000 bytes in 400000 units give
// 28800000. The product is taken in 64 bits, where a 32-bit byte count times 80000000 still fits,
// and the result is capped at the largest DWORD.
DWORD bitRate(uint64_t bytesPerFrame, int64_t timePerFrame)
{
    // Also keeps a zero duration out of the division below.
    if (timePerFrame < 1)
        return 0;
    // 8 bits a byte, 10,000,000 time units a second.
    const uint64_t rate = bytesPerFrame * 80000000ULL / static_cast<uint64_t>(timePerFrame);
    return static_cast<DWORD>(std::min<uint64_t>(rate, 0xFFFFFFFF));
}

} // namespace

void initMediaType(AM_MEDIA_TYPE& type, uint32_t cbFormat)
{
    // Overwrites the pointers without freeing them, so a record that owns a block or an interface
    // must go through clearMediaType first.
    std::memset(&type, 0, sizeof type);
    if (cbFormat == 0)
        return;
    type.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cbFormat));
    if (!type.pbFormat)
        return;
    std::memset(type.pbFormat, 0, cbFormat);
    // Set only once the block exists: after a failed allocation the size stays 0 and agrees with
    // the null pointer.
    type.cbFormat = cbFormat;
}

void copyMediaType(AM_MEDIA_TYPE& dst, const AM_MEDIA_TYPE* src)
{
    if (!src)
        return;
    dst = *src;
    // The assignment above copied the source's pointer. It is dropped before the allocation, so
    // that a failure leaves dst without a block and not with one that two records would free.
    dst.pbFormat = nullptr;
    dst.cbFormat = 0;
    if (src->pbFormat && src->cbFormat) {
        dst.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
        if (dst.pbFormat) {
            std::memcpy(dst.pbFormat, src->pbFormat, src->cbFormat);
            dst.cbFormat = src->cbFormat;
        }
    }
    // The record holds its own reference, as the platform's records do.
    if (dst.pUnk)
        dst.pUnk->AddRef();
}

void clearMediaType(AM_MEDIA_TYPE& type)
{
    // A null block is fine for CoTaskMemFree, and the zeroing below makes a second clear harmless.
    CoTaskMemFree(type.pbFormat);
    if (type.pUnk)
        type.pUnk->Release();
    std::memset(&type, 0, sizeof type);
}

dvMediaType::dvMediaType()
{
    initMediaType(*this, 0);
}

dvMediaType::dvMediaType(const dvMediaType& other)
{
    initMediaType(*this, 0);
    copyMediaType(*this, &other);
}

dvMediaType::dvMediaType(const AM_MEDIA_TYPE* other)
{
    // Needed before the copy: a null `other` makes copyMediaType return without touching the
    // record, and the destructor would then free whatever the fields happened to contain.
    initMediaType(*this, 0);
    copyMediaType(*this, other);
}

dvMediaType::~dvMediaType()
{
    clearMediaType(*this);
}

dvMediaType& dvMediaType::operator=(const dvMediaType& other)
{
    // The cast selects the pointer overload, which holds the test for self-assignment.
    return *this = static_cast<const AM_MEDIA_TYPE*>(&other);
}

dvMediaType& dvMediaType::operator=(const AM_MEDIA_TYPE* other)
{
    // Without this test the clear below would free the very block that is to be copied. A null
    // `other` passes it and leaves the record empty.
    if (other == this)
        return *this;
    clearMediaType(*this);
    copyMediaType(*this, other);
    return *this;
}

void dvMediaType::initType(uint32_t cbFormat, const void* format)
{
    // The old block is freed before `format` is read, so `format` must not point into this record.
    // The type GUIDs stay zero for the caller to set.
    clearMediaType(*this);
    initMediaType(*this, cbFormat);
    if (format && pbFormat)
        std::memcpy(pbFormat, format, cbFormat);
}

// The builders free what the record held: a type rebuilt for each recording must not leak.
void dvMediaType::_fresh(const GUID& major, const GUID& subtype, const GUID& format, uint32_t size)
{
    clearMediaType(*this);
    initMediaType(*this, size);
    majortype = major;
    this->subtype = subtype;
    formattype = format;
    bFixedSizeSamples = TRUE;
}

void dvMediaType::initVideoType(uint32_t frameSize, uint32_t timePerFrame)
{
    _fresh(MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER));
    lSampleSize = 1;
    VIDEOINFOHEADER* v = videoInfo();
    // When the block could not be allocated, the record keeps its GUIDs but has no format, and the
    // size and time queries return 0.
    if (!v)
        return;
    // Only exactly 120000 bytes selects 480 lines; any other size gets 576.
    const bool ntsc = frameSize == kNtscFrameSize;
    const LONG h = ntsc ? 480 : 576;
    // For 144000 bytes and 0xFFFFFFFF this gives 400000, and the bit rate below comes to 28800000.
    // For 120000 bytes it gives 333333 and a rate of 28800028, the division being cut to a whole
    // number.
    v->AvgTimePerFrame = timePerFrame == 0xFFFFFFFF ? (ntsc ? kNtscTimePerFrame : kPalTimePerFrame) : timePerFrame;
    v->dwBitRate = bitRate(frameSize, v->AvgTimePerFrame);
    v->rcSource = RECT{0, 0, 720, h};
    v->rcTarget = RECT{0, 0, 720, h};
    v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->bmiHeader.biWidth = 720;
    v->bmiHeader.biHeight = h;
    v->bmiHeader.biPlanes = 1;
    v->bmiHeader.biBitCount = 24;
    v->bmiHeader.biCompression = MAKEFOURCC('d', 'v', 's', 'd');
    v->bmiHeader.biSizeImage = frameSize;
}

void dvMediaType::initDVType(uint32_t frameSize, bool video)
{
    if (video) {
        _fresh(MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER));
        bTemporalCompression = FALSE;
        lSampleSize = frameSize;
        VIDEOINFOHEADER* v = videoInfo();
        if (!v)
            return;
        // A threshold here, where initVideoType tests for equality: every size up to 120000 takes
        // the 525/60 values.
        const bool pal = frameSize > kNtscFrameSize;
        v->AvgTimePerFrame = pal ? kPalTimePerFrame : kNtscTimePerFrame;
        v->dwBitRate = kDVBitRate;
        v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        v->bmiHeader.biWidth = 720;
        // 486 lines: the whole 525/60 raster, not the 480 that are shown.
        v->bmiHeader.biHeight = pal ? 576 : 486;
        v->bmiHeader.biPlanes = 1;
        v->bmiHeader.biBitCount = 24;
        v->bmiHeader.biCompression = MAKEFOURCC('d', 'v', 's', 'd');
        v->bmiHeader.biSizeImage = frameSize;
        return;
    }
    _fresh(MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo, sizeof(DVINFO));
    lSampleSize = frameSize;
    DVINFO* d = dvInfo();
    if (!d)
        return;
    const bool pal = frameSize == kPalFrameSize;
    // These words must agree with kPalFlag, since height, frameSize and timePerFrame read the
    // system back from this field: 0xD1E030D0 has the bit 0x200000 set, 0xD1C030CF has it clear.
    d->dwDVAAuxSrc = pal ? 0xD1E030D0 : 0xD1C030CF;
    d->dwDVAAuxCtl = 0xFFA0CF3F;
    d->dwDVAAuxSrc1 = pal ? 0xD1E03FD0 : 0xD1C03FCF;
    d->dwDVAAuxCtl1 = 0xFFA0CF3F;
    d->dwDVVAuxSrc = pal ? 0xFF20FFFF : 0xFF00FFFF;
    d->dwDVVAuxCtl = pal ? 0xFFFDC83F : 0xFFFCC83F;
}

void dvMediaType::initVideoType(uint32_t width, uint32_t height, int bpp, int timePerFrame)
{
    const GUID& sub = bpp == 24 ? MEDIASUBTYPE_RGB24
                      : bpp == -1 ? MEDIASUBTYPE_YUY2
                      : bpp == -2 ? MEDIASUBTYPE_UYVY
                                  : MEDIASUBTYPE_RGB32;
    _fresh(MEDIATYPE_Video, sub, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER));
    // The byte count of a pixel from its bits; the YUV codes give 0 here.
    const int64_t sampleSize = static_cast<int64_t>(bpp / 8) * width * height;
    // The clamp keeps the count within 32 bits and turns the negative product of a bpp of -8 or
    // below into 0. For 720 × 576 at 24 bits the size is 3 * 720 * 576 = 1244160.
    lSampleSize = static_cast<ULONG>(std::clamp<int64_t>(sampleSize, 0, 0xFFFFFFFF));
    VIDEOINFOHEADER* v = videoInfo();
    if (!v)
        return;
    // The limit of 487 puts heights of 480 and 486 with the 525/60 system and 576 with 625/50.
    v->AvgTimePerFrame = timePerFrame < 0 ? (height < 487 ? kNtscTimePerFrame : kPalTimePerFrame) : timePerFrame;
    v->dwBitRate = bitRate(lSampleSize, v->AvgTimePerFrame);
    v->rcSource = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    v->rcTarget = v->rcSource;
    v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->bmiHeader.biWidth = static_cast<LONG>(width);
    v->bmiHeader.biHeight = static_cast<LONG>(height);
    v->bmiHeader.biPlanes = 1;
    v->bmiHeader.biBitCount = static_cast<WORD>(bpp);
    v->bmiHeader.biCompression = 0;
    v->bmiHeader.biSizeImage = lSampleSize;
}

void dvMediaType::initAudioType(int samplesPerSec, int channels, int bitsPerSample)
{
    _fresh(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX));
    lSampleSize = 1;
    WAVEFORMATEX* w = waveFormatEx();
    if (!w)
        return;
    w->wFormatTag = WAVE_FORMAT_PCM;
    w->nChannels = static_cast<WORD>(channels);
    w->nSamplesPerSec = static_cast<DWORD>(samplesPerSec);
    // Multiplied before it is divided, so sample sizes that are not whole bytes still count: 2
    // channels of 12 bits give 3 bytes. For 2 channels of 16 bits it is 4, which at 48000 samples
    // makes 192000 bytes per second.
    w->nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    w->nAvgBytesPerSec = static_cast<DWORD>(w->nBlockAlign) * static_cast<DWORD>(samplesPerSec);
    w->wBitsPerSample = static_cast<WORD>(bitsPerSample);
    w->cbSize = 0;
}

// The pointer leads into the record's own block, so it is good only until the record is cleared,
// rebuilt or assigned to. A block longer than the structure is accepted, as formats may carry
// extra data behind it.
VIDEOINFOHEADER* dvMediaType::videoInfo() const
{
    return formattype == FORMAT_VideoInfo && pbFormat && cbFormat >= sizeof(VIDEOINFOHEADER)
               ? reinterpret_cast<VIDEOINFOHEADER*>(pbFormat)
               : nullptr;
}

VIDEOINFOHEADER2* dvMediaType::videoInfo2() const
{
    return formattype == FORMAT_VideoInfo2 && pbFormat && cbFormat >= sizeof(VIDEOINFOHEADER2)
               ? reinterpret_cast<VIDEOINFOHEADER2*>(pbFormat)
               : nullptr;
}

WAVEFORMATEX* dvMediaType::waveFormatEx() const
{
    return formattype == FORMAT_WaveFormatEx && pbFormat && cbFormat >= sizeof(WAVEFORMATEX)
               ? reinterpret_cast<WAVEFORMATEX*>(pbFormat)
               : nullptr;
}

DVINFO* dvMediaType::dvInfo() const
{
    return formattype == FORMAT_DvInfo && pbFormat && cbFormat >= sizeof(DVINFO) ? reinterpret_cast<DVINFO*>(pbFormat)
                                                                                 : nullptr;
}

BITMAPINFOHEADER* dvMediaType::bmiHeader() const
{
    if (VIDEOINFOHEADER2* v2 = videoInfo2())
        return &v2->bmiHeader;
    if (VIDEOINFOHEADER* v = videoInfo())
        return &v->bmiHeader;
    return nullptr;
}

bool dvMediaType::isVideo() const
{
    // Interleaved DV carries sound as well, but counts as video here.
    return majortype == MEDIATYPE_Video || majortype == MEDIATYPE_Interleaved;
}

bool dvMediaType::isAudio() const
{
    return majortype == MEDIATYPE_Audio;
}

uint32_t dvMediaType::width() const
{
    // A DVINFO has no field for the picture size, so the width is the fixed one of DV.
    if (dvInfo())
        return 720;
    const BITMAPINFOHEADER* b = bmiHeader();
    return b ? static_cast<uint32_t>(b->biWidth) : 0;
}

uint32_t dvMediaType::height() const
{
    if (const DVINFO* d = dvInfo())
        return (d->dwDVAAuxSrc & kPalFlag) ? 576 : 488;
    const BITMAPINFOHEADER* b = bmiHeader();
    return b ? static_cast<uint32_t>(b->biHeight) : 0;
}

uint32_t dvMediaType::bpp() const
{
    if (dvInfo())
        return 0;
    const BITMAPINFOHEADER* b = bmiHeader();
    return b ? b->biBitCount : 0;
}

uint32_t dvMediaType::frameSize() const
{
    // Derived from the system flag, as the block stores no size: a record built by
    // initDVType(144000, false) has the flag set and gives 144000 back.
    if (const DVINFO* d = dvInfo())
        return (d->dwDVAAuxSrc & kPalFlag) ? kPalFrameSize : kNtscFrameSize;
    const BITMAPINFOHEADER* b = bmiHeader();
    return b ? b->biSizeImage : 0;
}

int64_t dvMediaType::timePerFrame() const
{
    if (const DVINFO* d = dvInfo())
        return (d->dwDVAAuxSrc & kPalFlag) ? kPalTimePerFrame : kNtscTimePerFrame;
    if (const VIDEOINFOHEADER2* v2 = videoInfo2())
        return v2->AvgTimePerFrame;
    if (const VIDEOINFOHEADER* v = videoInfo())
        return v->AvgTimePerFrame;
    return 0;
}

void dvMediaType::setTimePerFrame(int64_t timePerFrame)
{
    // A DVINFO record is left as it is: its time per frame follows from the system flag and has no
    // field to set.
    if (VIDEOINFOHEADER2* v2 = videoInfo2())
        v2->AvgTimePerFrame = timePerFrame;
    else if (VIDEOINFOHEADER* v = videoInfo())
        v->AvgTimePerFrame = timePerFrame;
}

} // namespace vvideo
