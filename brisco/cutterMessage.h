#pragma once

// The cutter link's messages as the DV cutter writes and reads them: 8-bit texts, framed on the
// wire as STX, the text, ETX; the expert station's relay may end them with CR LF.

#include "framework/core/str.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brisco {

// The 8-bit form, one byte a character.
std::string bytesOf(const vcore::str& text);
// STX, the 8-bit form, ETX.
std::string framedOf(const vcore::str& text);
// The text without the CR and LF that the relay may leave at its end: fields are read from it.
vcore::str bodyOf(const vcore::str& text);
// The element number of the two characters from `at` (counted from 0): 1 to 20 from "01" to
// "20"; nothing for anything else, so a message for no element acts on none.
std::optional<int> elementAt(const vcore::str& text, uint32_t at);
// A decimal frame number from `at` with an optional sign, up to the first character that is no
// digit; 0 without digits; nothing beyond 64 bits.
std::optional<int64_t> frameAt(const vcore::str& text, uint32_t at);

} // namespace brisco
