/*
 * Tests that the clipboard takes over a global memory block, hands the same block back while open,
 * and frees it when emptied. They also check that one thread holds the clipboard at a time. Both
 * tests use the process's clipboard, so each closes what it opens.
 */
#include "platform/sys/globalMemory.h"
#include "platform/user/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

HGLOBAL textBlock(const char16_t* text)
{
    // The terminator is part of the block, since the text is read back as a terminated string: "x"
    // takes 2 x 2 = 4 bytes.
    const size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(block), text, bytes);
    GlobalUnlock(block);
    return block;
}

} // namespace

TEST(Clipboard, TextPlacedIsReadBackUntilEmptied)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL block = textBlock(u"Kür 1");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    HANDLE got = GetClipboardData(CF_UNICODETEXT);
    ASSERT_EQ(got, block);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(got))), u"Kür 1");
    GlobalUnlock(got);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr) << "closed";

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GlobalSize(block), 0u) << "the clipboard freed its block";
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    CloseClipboard();
}

TEST(Clipboard, OneThreadAtATime)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    bool other = true;
    // Joined at once, so the result is written before it is read.
    std::thread([&] { other = OpenClipboard(nullptr) != FALSE; }).join();
    EXPECT_FALSE(other);
    ASSERT_TRUE(CloseClipboard());
    std::thread([&] {
        // Opening must happen on a second thread, because ownership is by thread; that thread
        // closes again before it ends.
        other = OpenClipboard(nullptr) != FALSE;
        CloseClipboard();
    }).join();
    EXPECT_TRUE(other);
    EXPECT_FALSE(EmptyClipboard()) << "not open";
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, textBlock(u"x")), nullptr);
}
