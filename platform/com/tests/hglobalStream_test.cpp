/*
 * Tests streams over global memory blocks: position and size arithmetic, clones, copying, and who
 * frees the block. Data goes in through Write or a filled block and comes back through readAll
 * from the stream's current position, so the tests seek before reading. GlobalSize serves as the
 * probe for ownership: 0 means that the block has been freed.
 */
#include "platform/com/stream.h"

#include "platform/sys/globalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

LARGE_INTEGER offset(LONGLONG v)
{
    LARGE_INTEGER l;
    l.QuadPart = v;
    return l;
}

// Reads at most max bytes from the current position and moves it on. Reaching the end is not an
// error: Read still answers S_OK and the count is just smaller, down to an empty string.
std::string readAll(IStream* s, ULONG max = 64)
{
    std::string out(max, '\0');
    ULONG n = 0;
    EXPECT_EQ(s->Read(out.data(), max, &n), S_OK);
    out.resize(n);
    return out;
}

} // namespace

TEST(HGlobalStream, WritesGrowTheBlockAndSeeksMoveThePosition)
{
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
    ULONG n = 0;
    ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
    EXPECT_EQ(n, 11u);
    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s, &block), S_OK);
    EXPECT_EQ(GlobalSize(block), 11u);

    ULARGE_INTEGER at{};
    ASSERT_EQ(s->Seek(offset(-5), STREAM_SEEK_END, &at), S_OK);
    // 11 bytes less 5 gives position 6, the start of "world".
    EXPECT_EQ(at.QuadPart, 6u);
    EXPECT_EQ(readAll(s), "world");
    EXPECT_EQ(readAll(s), "") << "nothing past the end";
    EXPECT_EQ(s->Seek(offset(-1), STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
    // 11 plus INT64_MAX does not fit a signed 64-bit position.
    EXPECT_EQ(s->Seek(offset(INT64_MAX), STREAM_SEEK_END, &at), STG_E_INVALIDFUNCTION);

    // Writing beyond the end fills the gap with whatever the block grew with, then the bytes.
    ASSERT_EQ(s->Seek(offset(13), STREAM_SEEK_SET, nullptr), S_OK);
    // The block held 11 bytes; one byte written at 13 leaves a gap of 2 and makes the size 14.
    ASSERT_EQ(s->Write("!", 1, nullptr), S_OK);
    STATSTG stat{};
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, 14u);
    ULARGE_INTEGER size{};
    size.QuadPart = 5;
    ASSERT_EQ(s->SetSize(size), S_OK);
    // The position was 14, past the new end of 5, so it is moved back before reading.
    ASSERT_EQ(s->Seek(offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(readAll(s), "hello");
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(GlobalSize(block), 0u) << "freed with the stream";
}

TEST(HGlobalStream, ClonesShareTheBlockAndTheLastReleaseFreesIt)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(block), "abcdef", 6);
    GlobalUnlock(block);
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &s), S_OK);
    ASSERT_EQ(s->Seek(offset(2), STREAM_SEEK_SET, nullptr), S_OK);
    IStream* clone = nullptr;
    // The clone starts at the original's position, 2; after that the two move separately.
    ASSERT_EQ(s->Clone(&clone), S_OK);
    EXPECT_EQ(readAll(s, 2), "cd");
    EXPECT_EQ(readAll(clone, 2), "cd") << "the clone keeps its own position";
    s->Release();
    EXPECT_EQ(GlobalSize(block), 6u) << "the clone still uses it";

    IStream* target = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
    ULARGE_INTEGER want{}, read{}, written{};
    want.QuadPart = 100;
    // The clone stands at 4 of 6 bytes, so only 2 of the 100 asked for are copied, and that is
    // still S_OK.
    ASSERT_EQ(clone->CopyTo(target, want, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 2u);
    EXPECT_EQ(written.QuadPart, 2u);
    ASSERT_EQ(target->Seek(offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(readAll(target), "ef");
    target->Release();
    clone->Release();
    EXPECT_EQ(GlobalSize(block), 0u);
}

TEST(HGlobalStream, BlockNotGivenAwayOutlivesTheStream)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
    ASSERT_EQ(s->Write("xyz", 3, nullptr), S_OK);
    s->Release();
    // The handle given at creation is still the right one after the block grew from 0 to 3 bytes.
    ASSERT_EQ(GlobalSize(block), 3u);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "xyz", 3), 0);
    GlobalUnlock(block);
    // With FALSE the block stays the test's to free.
    GlobalFree(block);
    EXPECT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), E_INVALIDARG) << "a freed block";
    EXPECT_EQ(s, nullptr);
}
