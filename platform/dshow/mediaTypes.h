#pragma once

// Media types: what a pin carries, as a major type, a subtype and a format block, with the
// format records of video, audio and DV streams. Identifiers built on a four-character code
// follow the platform's published pattern (the code, then 0000-0010-8000-00AA00389B71).

#include "platform/com/unknown.h"
#include "platform/gdi/bitmaps.h"

static_assert(sizeof(BITMAPINFOHEADER) == 40, "the bitmap header inside the video formats is 40 bytes");
static_assert(sizeof(RECT) == 16, "rectangles of the video formats are four 32-bit values");

// Times in 100-nanosecond units.
using REFERENCE_TIME = LONGLONG;
// Times in seconds.
using REFTIME = double;

constexpr DWORD MAKEFOURCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// The identifier of a four-character code.
constexpr GUID fourccGuid(DWORD code)
{
    return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// One media type. The format block is allocated with CoTaskMemAlloc and freed by whoever owns the
// record; pUnk, when set, holds one reference.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

// 88 bytes.
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88, "the video format block is 88 bytes");

// 112 bytes: the video format with interlace and aspect information.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    DWORD dwControlFlags;
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112, "the second video format block is 112 bytes");

// 18 bytes, packed: the record of audio formats.
#pragma pack(push, 2)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "the audio format block is 18 bytes");

constexpr WORD WAVE_FORMAT_PCM = 1;

// 32 bytes: the audio and video auxiliary packs of an interleaved DV stream.
struct DVINFO {
    DWORD dwDVAAuxSrc;
    DWORD dwDVAAuxCtl;
    DWORD dwDVAAuxSrc1;
    DWORD dwDVAAuxCtl1;
    DWORD dwDVVAuxSrc;
    DWORD dwDVVAuxCtl;
    DWORD dwDVReserved[2];
};
static_assert(sizeof(DVINFO) == 32, "the DV format block is 32 bytes");

// Major types.
constexpr GUID MEDIATYPE_Video = fourccGuid(MAKEFOURCC('v', 'i', 'd', 's'));
constexpr GUID MEDIATYPE_Audio = fourccGuid(MAKEFOURCC('a', 'u', 'd', 's'));
constexpr GUID MEDIATYPE_Interleaved = fourccGuid(MAKEFOURCC('i', 'a', 'v', 's'));

// Subtypes.
constexpr GUID MEDIASUBTYPE_dvsd = fourccGuid(MAKEFOURCC('d', 'v', 's', 'd'));
constexpr GUID MEDIASUBTYPE_YUY2 = fourccGuid(MAKEFOURCC('Y', 'U', 'Y', '2'));
constexpr GUID MEDIASUBTYPE_UYVY = fourccGuid(MAKEFOURCC('U', 'Y', 'V', 'Y'));
constexpr GUID MEDIASUBTYPE_PCM = fourccGuid(WAVE_FORMAT_PCM);
constexpr GUID MEDIASUBTYPE_RGB24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID MEDIASUBTYPE_RGB32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Format types: which record the format block holds.
constexpr GUID FORMAT_None = {0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID FORMAT_VideoInfo2 = {0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr GUID FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID FORMAT_DvInfo = {0x05589F84, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
