/*
 * Checks buf, a byte store in memory, first through the shared stream suite and then for what is
 * its own: buffer sizes, removal and search in the bytes, copying, and COM reference counts. Most
 * tests write a few bytes and then compare the length, position and allocated size, which are
 * separate values.
 */
#include "framework/core/buf.h"
#include "framework/core/tests/streamConformance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vcore::buf;

namespace {

// The shared suite gets its stores from make(), so it runs against a default-constructed buf.
struct BufFactory {
    static std::unique_ptr<vcore::iostore> make() { return std::make_unique<buf>(); }
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Buf, StreamConformance, BufFactory);

// A request for 10 is raised to 32, and 40 bytes need one doubling to 64. With size 0 nothing is
// allocated, and the store is not open, until the first write.
TEST(Buf, CapacityStartsAtThirtyTwoAndDoubles)
{
    buf b(10);
    EXPECT_EQ(b.bufsize(), 32u);
    const std::string forty(40, 'a');
    uint32_t done = 0;
    ASSERT_TRUE(b.write(forty.data(), 40, &done));
    EXPECT_EQ(b.bufsize(), 64u);
    EXPECT_TRUE(b.seek(100));
    EXPECT_EQ(b.pos(), 40u) << "clamped to the length";

    buf lazy(0);
    EXPECT_FALSE(lazy.opened());
    EXPECT_EQ(lazy.bufsize(), 0u);
    ASSERT_TRUE(lazy.write("abc", 3, &done));
    EXPECT_EQ(lazy.bufsize(), 32u);
}

TEST(Buf, ReadWithNothingLeftIsTrue)
{
    buf b;
    char c = 0;
    // Starts at 9 so that the 0 must come from read(). Reading at the end succeeds with no bytes,
    // while reading a closed store fails.
    uint32_t done = 9;
    EXPECT_TRUE(b.read(&c, 1, &done));
    EXPECT_EQ(done, 0u);
    b.close();
    EXPECT_FALSE(b.opened());
    EXPECT_FALSE(b.read(&c, 1, &done));
    EXPECT_EQ(b.bufsize(), 0u);
}

TEST(Buf, OpenAllocatesTheSizeAskedLast)
{
    buf b(100);
    ASSERT_TRUE(b.open(u"ignored"));
    EXPECT_EQ(b.len(), 0u);
    EXPECT_EQ(b.bufsize(), 100u);
    EXPECT_EQ(b.addr().len(), 0u) << "a buffer stores no name";
    b.allocBuffer(300);
    ASSERT_TRUE(b.open(nullptr));
    EXPECT_EQ(b.bufsize(), 300u);
    // A write asks for the room it needs, so the next open starts small again.
    b.write("xyz", 3, nullptr);
    ASSERT_TRUE(b.open(nullptr));
    EXPECT_EQ(b.bufsize(), 32u);
}

// Taking 3 bytes at 2 out of ten moves the position from 10 to 7. The second call finds just 2
// bytes after offset 5.
TEST(Buf, RemoveMovesLengthAndPositionBack)
{
    buf b;
    b.write("0123456789", 10, nullptr);
    EXPECT_TRUE(b.remove(2, 3));
    EXPECT_EQ(b.len(), 7u);
    EXPECT_EQ(b.pos(), 7u);
    EXPECT_EQ(std::string(b.buffer(), 7), "0156789");
    EXPECT_TRUE(b.remove(5, 100)); // clipped to the length
    EXPECT_EQ(std::string(b.buffer(), 5), "01567");
    EXPECT_EQ(b.pos(), 5u);
}

TEST(Buf, FindCharAndClear)
{
    buf b;
    EXPECT_EQ(b.findChar('a'), -1);
    b.write("xyaza", 5, nullptr);
    // The position is 5 after the write, so the search covers the bytes from the start and not
    // from the position.
    EXPECT_EQ(b.findChar('a'), 2);
    EXPECT_EQ(b.findChar('q'), -1);
    EXPECT_TRUE(b.clear());
    EXPECT_EQ(b.len(), 0u);
    EXPECT_EQ(b.pos(), 0u);
    EXPECT_EQ(b.findChar('a'), -1);
    EXPECT_EQ(b.bufsize(), 65536u);
}

TEST(Buf, CopiesOwnTheirBytes)
{
    buf a;
    a.write("abc", 3, nullptr);
    buf b(a);
    buf c(0);
    c = a;
    a.seek(0);
    a.write("X", 1, nullptr);
    EXPECT_EQ(std::string(b.buffer(), 3), "abc");
    EXPECT_EQ(std::string(c.buffer(), 3), "abc");
    EXPECT_EQ(b.pos(), 3u);
}

// QueryInterface takes the first reference, so AddRef gives 2, the second interface makes 3, and
// the releases count down 2, 1, 0. The object must come from new, since reaching 0 deletes it.
TEST(Buf, ComReferencesDeleteTheObjectAtZero)
{
    buf* b = new buf(0);
    IStream* face = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IStream, reinterpret_cast<void**>(&face)), S_OK);
    EXPECT_EQ(face->AddRef(), 2u);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown->Release(), 2u);
    EXPECT_EQ(face->Release(), 1u);
    EXPECT_EQ(face->Release(), 0u); // deleted here; the sanitizer would report a leak otherwise

    buf onStack(0);
    EXPECT_EQ(onStack.Release(), 0u) << "an uncounted store is never deleted";
    // Starts non-null to show that a refused interface clears the caller's pointer.
    void* other = &onStack;
    EXPECT_EQ(onStack.QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(onStack.QueryInterface(IID_IStream, nullptr), E_POINTER);
}
