/*
 * Feeds 1500 generated inputs to fuzzLayoutAndMessage, the function the libFuzzer entry calls too,
 * so a plain test run exercises the same readers. Each round draws a kind and builds its bytes
 * from uniform values, from the grammar's characters or by editing a seed. One generator serves
 * every choice, so an added or removed draw changes all the inputs after it.
 */
#include "kelvo/app/tests/appFuzz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Inputs that start near the grammar find its corners sooner than uniform bytes.
const std::string seeds[] = {
    R"(<uiWidget name="root" width="800" height="600"><uiPanel name="a" x="0.1" show="0x1"><!-- c --><uiButton group="g" name="a" x="1/0" width="0/0"/>text</uiPanel></uiWidget>)",
    "<?xml version=\"1.0\"?>\r\n<a\r\nb=\"\xE9\xC3\"\t c=\"x>y\"></A>",
    "M0102ABC",
    "KJ0305x",
    "P01Anna Example                  GER",
    "E013LzV+CCoSp4+StSqB*",
    "U0102030405060708",
    "NTTest Event",
};

const char alphabet[] = "<>/!?-=\"' \t\r\nabMKPEUN0123*+VBx\x01\x80\xC3\xE9\xFF";

} // namespace

TEST(AppFuzz, RandomInputsNeverCrashTheReaders)
{
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library.
    std::mt19937 random(20240301);
    std::uniform_int_distribution<int> byte(0, 255);
    // sizeof counts the literal's closing NUL, so the last real character is at sizeof alphabet -
    // 2; both bounds are inclusive.
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
    std::uniform_int_distribution<int> lengths(0, 300);
    // Kinds 2 and 3 both fall to the seed branch, so about half the rounds edit a seed.
    std::uniform_int_distribution<int> coin(0, 3);
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> input;
        const int kind = coin(random);
        if (kind == 0) {
            // Uniform bytes.
            for (int n = lengths(random); n > 0; --n)
                input.push_back(static_cast<uint8_t>(byte(random)));
        } else if (kind == 1) {
            // Bytes of the grammar.
            for (int n = lengths(random); n > 0; --n)
                input.push_back(static_cast<uint8_t>(alphabet[pick(random)]));
        } else {
            // A seed with some bytes changed, cut or repeated.
            const std::string& seed = seeds[random() % (sizeof seeds / sizeof seeds[0])];
            input.assign(seed.begin(), seed.end());
            // One to four edits; a cut at 0 empties the input, and going on would take a remainder
            // by zero.
            for (int edits = 1 + coin(random); edits > 0 && !input.empty(); --edits) {
                const size_t at = random() % input.size();
                switch (coin(random)) {
                case 0:
                    input[at] = static_cast<uint8_t>(byte(random));
                    break;
                case 1:
                    input.resize(at);
                    break;
                case 2: {
                    // The head is copied first because a vector's insert may not take a range of
                    // itself. With `at` 3, "P01An" becomes "P01P01An".
                    const std::vector<uint8_t> head(input.begin(), input.begin() + static_cast<long>(at));
                    input.insert(input.begin() + static_cast<long>(at), head.begin(), head.end());
                    break;
                }
                default:
                    input.insert(input.begin() + static_cast<long>(at), static_cast<uint8_t>(alphabet[pick(random)]));
                    break;
                }
            }
        }
        vtest::fuzzLayoutAndMessage(input.data(), input.size());
    }
    SUCCEED();
}
