// What Strelka reads of H.264 without decoding, for units no encoder makes: where a byte stream's
// units lie, and parameter sets that say more than the syntax allows.
#include "strelka/internal/h264Syntax.h"

#include "tests/support/rtsp/h264Bits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

using vtest::H264Bits;
using vtest::Bytes;

TEST(H264Syntax, CutsAByteStreamIntoItsUnits)
{
    struct Row {
        const char* name;
        Bytes stream;
        std::vector<Bytes> units;
    } rows[] = {
        {"three- and four-byte start codes",
         {0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x67, 0x42},
         {{0x09, 0x10}, {0x67, 0x42}}},
        {"zeros before a start code go with it",
         {0, 0, 1, 0x06, 0x05, 0, 0, 0, 0, 1, 0x68},
         {{0x06, 0x05}, {0x68}}},
        {"bytes before the first start code", {0x12, 0x34, 0, 0, 1, 0x41}, {{0x41}}},
        {"a start code with nothing behind it", {0, 0, 1, 0, 0, 1, 0x65, 0x88}, {{0x65, 0x88}}},
        {"start codes and zeros alone", {0, 0, 1, 0, 0, 0, 1, 0, 0}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Bytes> units;
        h264::eachNalUnit(row.stream.data(), row.stream.size(), [&](const uint8_t* nal, size_t size) {
            units.emplace_back(nal, nal + size);
            return true;
        });
        EXPECT_EQ(units, row.units);
    }
}

namespace {

// A high-profile sequence set whose first scaling list begins with `step`; 4x3 macroblocks.
Bytes spsWithScalingStep(int64_t step)
{
    H264Bits bits;
    bits.u(8, 100).u(8, 0).u(8, 40).ue(0).ue(1).ue(0).ue(0).flag(false);
    bits.flag(true).flag(true).se(step);
    for (int i = 1; i < 16; ++i)
        bits.se(0);
    for (int list = 1; list < 8; ++list)
        bits.flag(false);
    bits.ue(0).ue(0).ue(0).ue(1).flag(false).ue(3).ue(2).flag(true).flag(true).flag(false).flag(false);
    return bits.nal(0x67);
}

} // namespace

TEST(H264Syntax, AScalingListStepBeyondASignedByteMakesNoSequenceSet)
{
    struct Row {
        const char* name;
        int64_t step;
        bool readable;
    } rows[] = {
        {"largest", 127, true},
        {"smallest", -128, true},
        {"one above", 128, false},
        {"one below", -129, false},
        {"largest the syntax can say", INT32_MAX, false},
        {"smallest the syntax can say", -INT32_MAX, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes sps = spsWithScalingStep(row.step);
        const auto read = h264::readSequenceParameterSet(sps.data(), sps.size());
        ASSERT_EQ(read.has_value(), row.readable);
        if (read) {
            EXPECT_EQ(read->widthInMbs, 4u);
            EXPECT_EQ(read->heightInMapUnits, 3u);
        }
    }
}
