#pragma once

// The one crossing between the programs' 16-bit text and the operating system's UTF-8:
// paths, program arguments, library and host names pass through these two functions.

#include "platform/export.h"

#include <string>

namespace platform {

// Surrogate pairs become one 4-byte sequence; a lone surrogate becomes U+FFFD.
PLATFORM_API std::string toOsText(const char16_t* text, size_t length);
PLATFORM_API std::string toOsText(const char16_t* text);
PLATFORM_API std::string toOsText(const std::u16string& text);

// Valid UTF-8 decodes exactly; a byte that does not start a complete, valid sequence becomes
// the character of its value, so any name the system hands us comes back as some text.
PLATFORM_API std::u16string fromOsText(const char* text, size_t length);
PLATFORM_API std::u16string fromOsText(const char* text);
PLATFORM_API std::u16string fromOsText(const std::string& text);

} // namespace platform
