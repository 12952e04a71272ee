// Frames and samples: never past the end of either, whatever their sizes.
#include "fenrow/dv/dvAlloc.h"
#include "fenrow/dv/dvFrame.h"
#include "fenrow/dv/tests/dvTestFilters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vvideo::dvFrame;

namespace {

// Reads n bytes from the start of the buffer whatever the sample's data length says, so n must not
// exceed the buffer size.
std::string bytesOf(IMediaSample* sample, size_t n)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    return std::string(reinterpret_cast<char*>(data), n);
}

// Fills the whole buffer, GetSize() bytes and not just the data length, so that bytes a copy
// leaves alone can be told from those it writes.
void fill(IMediaSample* sample, char c)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, c, static_cast<size_t>(sample->GetSize()));
}

} // namespace

TEST(DvFrameSamples, CopiesStopAtTheSmallerSide)
{
    // Declared first so that it is destroyed last, after the allocator.
    dvtest::comThread com;
    vvideo::dvAlloc alloc;
    ASSERT_TRUE(alloc.init(1000, 2, 0, 1));
    IMediaSample* sample = nullptr;
    ASSERT_TRUE(alloc.getSample(&sample, -1, -1));

    struct Row {
        const char* name;
        uint32_t frameSize;
        LONG dataLength;
        size_t into;  // bytes a frame writes into the sample
        size_t from;  // bytes a frame takes from the sample
    };
    // Writing into a sample is bounded by its buffer, taking from it by its data length: in
    // ShortDataLength the frame writes min(144000, 1000) = 1000 bytes but takes back min(144000,
    // 10) = 10.
    const Row rows[] = {
        {"FrameLargerThanTheBuffer", 144000, 1000, 1000, 1000},
        {"ShortDataLength", 144000, 10, 1000, 10},
        {"FrameSmallerThanTheBuffer", 100, 1000, 100, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dvFrame frame(row.frameSize);
        std::memset(frame.data(), 'f', row.frameSize);
        fill(sample, 's');
        sample->SetActualDataLength(row.dataLength);
        ASSERT_TRUE(frame.copyTo(sample));
        EXPECT_EQ(bytesOf(sample, 1000), std::string(row.into, 'f') + std::string(1000 - row.into, 's'));
        fill(sample, 'x');
        // This relies on copyTo leaving the data length as it was set above. The part of the frame
        // that is not overwritten keeps its 'f'.
        ASSERT_TRUE(frame.copyFrom(sample));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(frame.data()), row.frameSize),
                  std::string(row.from, 'x') + std::string(row.frameSize - row.from, 'f'));
    }

    // A frame made without a size refuses to copy either way, even with a valid sample.
    dvFrame empty;
    EXPECT_FALSE(empty.copyTo(sample));
    EXPECT_FALSE(empty.copyFrom(sample));
    dvFrame frame(10);
    EXPECT_FALSE(frame.copyTo(static_cast<IMediaSample*>(nullptr)));
    EXPECT_FALSE(frame.copyFrom(nullptr));
    sample->Release();
}

TEST(DvFrameSamples, CopyBetweenSamples)
{
    dvtest::comThread com;
    vvideo::dvAlloc alloc;
    ASSERT_TRUE(alloc.init(100, 2, 0, 1));
    IMediaSample* src = nullptr;
    IMediaSample* dst = nullptr;
    ASSERT_TRUE(alloc.getSample(&src, -1, -1));
    ASSERT_TRUE(alloc.getSample(&dst, -1, -1));
    fill(src, 'a');
    fill(dst, 'b');
    src->SetActualDataLength(60);
    // Reference times count units of 100 ns, so the sample runs from 40 ms to 80 ms.
    REFERENCE_TIME start = 400000;
    REFERENCE_TIME end = 800000;
    src->SetTime(&start, &end);
    LONGLONG mediaStart = 1;
    LONGLONG mediaEnd = 2;
    src->SetMediaTime(&mediaStart, &mediaEnd);
    src->SetSyncPoint(TRUE);
    src->SetDiscontinuity(TRUE);
    src->SetPreroll(FALSE);
    // Set opposite to the source, so the S_FALSE expected below shows that a cleared flag is
    // copied too.
    dst->SetPreroll(TRUE);

    ASSERT_TRUE(dvFrame::copy(dst, src));
    EXPECT_EQ(bytesOf(dst, 100), std::string(60, 'a') + std::string(40, 'b'));
    REFERENCE_TIME gotStart = 0;
    REFERENCE_TIME gotEnd = 0;
    ASSERT_EQ(dst->GetTime(&gotStart, &gotEnd), S_OK);
    EXPECT_EQ(gotStart, start);
    EXPECT_EQ(gotEnd, end);
    ASSERT_EQ(dst->GetMediaTime(&gotStart, &gotEnd), S_OK);
    EXPECT_EQ(gotEnd, 2);
    EXPECT_EQ(dst->IsSyncPoint(), S_OK);
    EXPECT_EQ(dst->IsDiscontinuity(), S_OK);
    EXPECT_EQ(dst->IsPreroll(), S_FALSE);

    // The other way: only what the shorter data length holds.
    fill(src, 'c');
    // The first copy gave dst a data length of 60, so 60 bytes of 'a' go back and the last 40 of
    // src keep their 'c'; the 'b' tail of dst stays behind.
    ASSERT_TRUE(dvFrame::copy(src, dst));
    EXPECT_EQ(bytesOf(src, 100), std::string(60, 'a') + std::string(40, 'c'));
    EXPECT_FALSE(dvFrame::copy(nullptr, src));
    EXPECT_FALSE(dvFrame::copy(dst, nullptr));
    src->Release();
    dst->Release();
}
