// DV systems, frames and media types.

#include "platform/dshow/internal/dvFormat.h"

#include <cstring>

namespace platform::dshow::dv {

namespace {

using platform::dshowkit::MediaType;

// NTSC frames last 1001/30000 s: 1,001,000/3 units of 100 ns.
constexpr int64_t kNtscNumerator = 1001000;
// Numerator and denominator stay apart so that the start of frame k is rounded only once. Adding a
// rounded 333,666 for each frame would fall 2 units behind every 3 frames.
constexpr int64_t kNtscDenominator = 3;

// The audio and video auxiliary packs of a camera's stream; the 625/50 bit is 0x200000 of the
// first word.
constexpr DWORD kPalPacks[6] = {0xD1E030D0, 0xFFA0CF3F, 0xD1E03FD0, 0xFFA0CF3F, 0xFF20FFFF, 0xFFFDC83F};
constexpr DWORD kNtscPacks[6] = {0xD1C030CF, 0xFFA0CF3F, 0xD1C03FCF, 0xFFA0CF3F, 0xFF00FFFF, 0xFFFCC83F};
constexpr DWORD kPal625Bit = 0x200000;

VIDEOINFOHEADER videoInfo(int width, int height, WORD bits, DWORD compression, DWORD imageSize,
                          REFERENCE_TIME timePerFrame)
{
    VIDEOINFOHEADER info{};
    info.rcSource = RECT{0, 0, width, height};
    info.rcTarget = info.rcSource;
    info.AvgTimePerFrame = timePerFrame;
    // Bytes × 8 bits × 10,000,000 units a second, divided by the units a frame lasts: 144,000
    // bytes every 400,000 units give 28,800,000 bits a second. The product needs 64 bits even
    // where the quotient fits a DWORD, and a frame time of zero or less gives 0 instead of a bad
    // division.
    info.dwBitRate = timePerFrame > 0
                         ? static_cast<DWORD>(int64_t{imageSize} * 80000000 / timePerFrame)
                         : 0;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = compression;
    info.bmiHeader.biSizeImage = imageSize;
    return info;
}

// The bitmap header sits at a different offset in each of the two format blocks, so the format
// type picks the cast, and the size check before it keeps the read inside the block. The result
// points into the type's own block and must not outlive it; null means there is no usable header.
const BITMAPINFOHEADER* bitmapHeaderOf(const AM_MEDIA_TYPE& type)
{
    if (!type.pbFormat)
        return nullptr;
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    return nullptr;
}

} // namespace

REFERENCE_TIME frameTime(System s, int64_t k)
{
    if (s == System::Pal)
        return k * 400000;
    return k * kNtscNumerator / kNtscDenominator;
}

int64_t frameAt(System s, REFERENCE_TIME t)
{
    if (t <= 0)
        return 0;
    if (s == System::Pal)
        return t / 400000;
    // The division comes out one low at a rounded start time: 333,666 is the start of frame 1, yet
    // 333,666 × 3 / 1,001,000 is 0. The loop below then steps to 1, and frameTime(2) = 667,333
    // stops it there.
    int64_t k = t * kNtscDenominator / kNtscNumerator;
    // The integer start times round down: step to the last frame not starting after t.
    while (frameTime(s, k + 1) <= t)
        ++k;
    while (k > 0 && frameTime(s, k) > t)
        --k;
    return k;
}

bool isFrameHeader(const BYTE* block)
{
    // Section type 0 (header) in the top three bits, DIF sequence 0, block number 0.
    return (block[0] & 0xE0) == 0x00 && (block[1] & 0xF0) == 0x00 && block[2] == 0x00;
}

// Byte 3 tells the system only in a header block, so the block should have passed isFrameHeader
// first; at least four bytes must be readable.
System systemOfHeader(const BYTE* block)
{
    return (block[3] & 0x80) ? System::Pal : System::Ntsc;
}

MediaType captureType(System s)
{
    DVINFO info{};
    // The first pack carries the 625/50 bit that systemOfType reads back: 0xD1E030D0 has 0x200000
    // set and 0xD1C030CF has not. The two tables must keep that difference, or a capture type
    // would be taken for the wrong system.
    const DWORD* packs = s == System::Pal ? kPalPacks : kNtscPacks;
    info.dwDVAAuxSrc = packs[0];
    info.dwDVAAuxCtl = packs[1];
    info.dwDVAAuxSrc1 = packs[2];
    info.dwDVAAuxCtl1 = packs[3];
    info.dwDVVAuxSrc = packs[4];
    info.dwDVVAuxCtl = packs[5];
    MediaType type(MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo, &info, sizeof info);
    type.get().bFixedSizeSamples = TRUE;
    type.get().lSampleSize = frameSize(s);
    return type;
}

MediaType videoType(System s)
{
    const VIDEOINFOHEADER info = videoInfo(kWidth, height(s), 24, MAKEFOURCC('d', 'v', 's', 'd'), frameSize(s),
                                           avgTimePerFrame(s));
    MediaType type(MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, &info, sizeof info);
    // The DV library's own builder marks the samples fixed in size with a sample size of 1.
    type.get().bFixedSizeSamples = TRUE;
    type.get().lSampleSize = 1;
    return type;
}

MediaType rgbType(System s, REFERENCE_TIME timePerFrame)
{
    const DWORD size = static_cast<DWORD>(kWidth * height(s) * 4);
    const VIDEOINFOHEADER info = videoInfo(kWidth, height(s), 32, BI_RGB, size, timePerFrame);
    MediaType type(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, &info, sizeof info);
    type.get().bFixedSizeSamples = TRUE;
    type.get().lSampleSize = size;
    return type;
}

// Interleaved types are judged by their DVINFO pack, video types by image size and then by height.
// Anything else, or a format block too short for its kind, gives no system rather than a guess.
std::optional<System> systemOfType(const AM_MEDIA_TYPE& type)
{
    if (type.subtype != MEDIASUBTYPE_dvsd)
        return std::nullopt;
    if (type.majortype == MEDIATYPE_Interleaved) {
        if (type.formattype != FORMAT_DvInfo || !type.pbFormat || type.cbFormat < sizeof(DVINFO))
            return std::nullopt;
        DVINFO info;
        std::memcpy(&info, type.pbFormat, sizeof info);
        return (info.dwDVAAuxSrc & kPal625Bit) ? System::Pal : System::Ntsc;
    }
    if (type.majortype != MEDIATYPE_Video)
        return std::nullopt;
    const BITMAPINFOHEADER* header = bitmapHeaderOf(type);
    if (!header)
        return std::nullopt;
    if (header->biSizeImage == kPalFrameSize)
        return System::Pal;
    if (header->biSizeImage == kNtscFrameSize)
        return System::Ntsc;
    // Some builders leave the image size out; the height tells (480 to 488 lines of NTSC).
    const LONG h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // The sign was dropped above because a negative height only marks a top-down picture.
    if (h == 576)
        return System::Pal;
    if (h >= 480 && h <= 488)
        return System::Ntsc;
    return std::nullopt;
}

REFERENCE_TIME timePerFrameOf(const AM_MEDIA_TYPE& type, System s)
{
    REFERENCE_TIME t = 0;
    if (type.pbFormat && type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
        t = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame;
    else if (type.pbFormat && type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
        t = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->AvgTimePerFrame;
    // A missing, unknown or non-positive frame time falls back to the system's own, so callers get
    // a usable duration from an incomplete type.
    return t > 0 ? t : avgTimePerFrame(s);
}

} // namespace platform::dshow::dv
