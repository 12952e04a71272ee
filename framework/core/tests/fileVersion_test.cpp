// Built into both framework builds: their version texts differ.
#include "framework/core/file.h"
#include "platform/sys/modules.h"

#include <gtest/gtest.h>

#include <string>

using vcore::file;
using vcore::str;

namespace {

// Full path of a file that lies in the folder of the running program, so the tests do not depend
// on the current folder.
str besideTheProgram(const char16_t* name)
{
    char16_t path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    std::u16string p(path, n);
    // Keeps the path up to and including its last slash: "/t/prog" and "a.so" give "/t/a.so".
    // Without a slash, npos + 1 wraps to 0 and the name stands alone.
    p = p.substr(0, p.find_last_of(u'/') + 1) + name;
    return str(p.c_str());
}

std::string text(const str& s)
{
    return std::string(s.getWCStr(), s.getWCStr() + s.len());
}

} // namespace

TEST(FileVersion, TextsOfTheVersionRecord)
{
    struct Row {
        const char16_t* file;
        const char* newer;
        const char* classic;
    };
    const Row rows[] = {
        {u"vtestversion_2_5_0_0.so", "2.5.00", "2.5"},
        {u"vtestversion_2_5_3_0.so", "2.5.03", "2.5.3"},
        {u"vtestversion_2_5_0_1.so", "2.5.00.01", "2.5.0.1"},
        {u"vtestversion_10_0_12_0.so", "10.0.12", "10.0.12"},
        {u"vtestplugin.so", "2.5.03.01", "2.5.3.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(text(str(row.file)));
        str version(u"unchanged");
        EXPECT_TRUE(file::getFileVersion(besideTheProgram(row.file), version));
#ifdef V_FRAMEWORK_CLASSIC
        EXPECT_EQ(text(version), row.classic);
#else
        EXPECT_EQ(text(version), row.newer);
#endif
    }
}

TEST(FileVersion, ProductVersionAndFilesWithoutARecord)
{
    str version(u"unchanged");
    EXPECT_TRUE(file::getProductVersion(besideTheProgram(u"vtestplugin.so"), version));
    EXPECT_EQ(text(version), "1.02.03.04");
    version = u"unchanged";
    // A query that fails must leave the caller's text as it was, which the filler shows.
    EXPECT_FALSE(file::getFileVersion(besideTheProgram(u"libplatform.so"), version));
    EXPECT_FALSE(file::getProductVersion(str(u"missing.exe"), version));
    EXPECT_EQ(text(version), "unchanged");
}
