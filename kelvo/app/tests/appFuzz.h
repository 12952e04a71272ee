#pragma once

#include <cstddef>
#include <cstdint>

namespace vtest {

// Feeds one input to the layout reader (building layout objects, laying them out and offering
// them commands and pointer events) and to the judging-message parser, the re-addressing and the
// command parser. Crashes and sanitizer reports are the only failures.
void fuzzLayoutAndMessage(const uint8_t* data, size_t size);

} // namespace vtest
