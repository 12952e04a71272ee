#pragma once

// What the DV filters know of DV streams: the two systems, their frame sizes and cadence, the
// header block, and the media types the capture pins, the splitter and the decoder offer.

#include "platform/dshow/kit/mediaType.h"

#include <cstdint>
#include <optional>

namespace platform::dshow::dv {

// 625 lines at 50 fields (PAL) or 525 lines at 60 fields (NTSC).
enum class System { Pal, Ntsc };

// 144,000 bytes: one PAL frame (12 DIF sequences); 120,000 bytes: one NTSC frame (10).
constexpr DWORD kPalFrameSize = 144000;
constexpr DWORD kNtscFrameSize = 120000;
constexpr DWORD kDifBlockSize = 80;
constexpr int kWidth = 720;

constexpr DWORD frameSize(System s) { return s == System::Pal ? kPalFrameSize : kNtscFrameSize; }
constexpr int height(System s) { return s == System::Pal ? 576 : 480; }
// The rate in whole frames, as the subcode's frame counter runs.
constexpr int framesPerSecond(System s) { return s == System::Pal ? 25 : 30; }
// The average frame time the media types carry.
constexpr REFERENCE_TIME avgTimePerFrame(System s) { return s == System::Pal ? 400000 : 333333; }

// The start of frame k of a stream, in 100-ns units: exactly k / 25 or k × 1001 / 30000 seconds,
// so a long stream never drifts.
REFERENCE_TIME frameTime(System s, int64_t k);
// The frame showing at time t (t ≥ 0): the last whose start is not after t.
int64_t frameAt(System s, REFERENCE_TIME t);

// Whether the 80 bytes are the header block of a frame's first DIF sequence.
bool isFrameHeader(const BYTE* block);
// The system the header block names (bit 7 of its byte 3).
System systemOfHeader(const BYTE* block);

// 'iavs'/'dvsd' with a DVINFO block: what a DV camera's capture pin carries.
platform::dshowkit::MediaType captureType(System s);
// 'vids'/'dvsd' with a VIDEOINFOHEADER: the splitter's video, a whole DIF frame a sample.
platform::dshowkit::MediaType videoType(System s);
// 'vids' RGB32 bottom-up pictures of the system's size, frames of `timePerFrame`.
platform::dshowkit::MediaType rgbType(System s, REFERENCE_TIME timePerFrame);

// The system a DV media type carries: from the DVINFO packs, or from a video format's image
// size or height. Nullopt for any other type.
std::optional<System> systemOfType(const AM_MEDIA_TYPE& type);
// The average frame time of a video format; the system's when the type has none.
REFERENCE_TIME timePerFrameOf(const AM_MEDIA_TYPE& type, System s);

} // namespace platform::dshow::dv
