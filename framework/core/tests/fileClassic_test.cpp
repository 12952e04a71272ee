// The older framework build knows no UTF-8 byte-order mark: it is text.
#include "framework/core/file.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

TEST(FileClassic, Utf8MarkIsText)
{
    vtest::writeFile("f.txt", "\xEF\xBB\xBFx");
    vcore::file f(u"f.txt", vcore::file::openExisting);
    ASSERT_TRUE(f.open(nullptr));
    EXPECT_EQ(f.pos(), 0u);
    EXPECT_FALSE(f.unicode());
    unsigned char first = 0;
    EXPECT_TRUE(f.readChar(first));
    EXPECT_EQ(first, 0xEF);
}
