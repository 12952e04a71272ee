// libFuzzer's entry: every input goes to the layout reader and the judging-message parser.
#include "kelvo/app/tests/appFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtest::fuzzLayoutAndMessage(data, size);
    return 0;
}
