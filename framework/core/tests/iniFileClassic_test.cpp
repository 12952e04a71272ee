// The older framework build reads a UTF-8 byte-order mark as text.
#include "framework/core/iniFile.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

TEST(IniFileClassic, Utf8MarkIsPartOfTheFirstLine)
{
    vtest::writeFile("in.ini", "\xEF\xBB\xBF[zav]\nip = 1\n[gui]\nb = 2\n");
    vcore::iniFile ini(u"in.ini");
    EXPECT_FALSE(ini.defined(u"zav.ip")) << "the first header is no header";
    EXPECT_TRUE(ini.defined(u"ip"));
    EXPECT_TRUE(ini.defined(u"gui.b"));
    EXPECT_EQ(ini.sectionCount(), 1u);
}
