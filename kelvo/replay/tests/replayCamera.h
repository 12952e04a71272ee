#pragma once

// The camera of the replay objects' video tests: an H.264 stream for the loopback RTSP server,
// key pictures only (a recording may begin anywhere), 25 a second for a minute, each a plain grey
// of its own level within any 110 pictures in a row, and what a station sees of it.

#include "platform/user/capture.h"

#include <cstdint>
#include <string>

namespace vtest {

// The stream's file, made once for the test program; empty when the encoder is missing.
const std::string& replayCameraFile();

// The grey in the middle of what the window shows; -1 when it shows nothing or no grey.
int greyInTheMiddle(const platform::Pixels& shown);

// The pictures a recording's index lists; 0 while it has none or is missing.
uint64_t recordedPictures(const std::string& index);

} // namespace vtest
