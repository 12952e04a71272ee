// The deliverable: "fenrow_dv.so" beside the programs, exporting the framework it carries.
#include "framework/core/file.h"
#include "framework/core/lib.h"
#include "framework/core/str.h"
#include "platform/sys/version.h"
#include "tests/support/programFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

vcore::str libraryPath()
{
    return vcore::str((vtest::programFolder() + "/fenrow_dv.so").c_str());
}

// Narrows each unit to one char, which is exact for ASCII only; a null pointer gives an empty
// string.
std::string text(const char16_t* s)
{
    std::string out;
    for (; s && *s; ++s)
        out.push_back(static_cast<char>(*s));
    return out;
}

} // namespace

// The names encode the parameter types: in the str constructor, PKDs, j and i are const char16_t*,
// unsigned int and int. Changing such a signature therefore changes the exported name, and the
// lookup here has to change with it.
TEST(FenrowLibrary, ExportsTheFramework)
{
    vcore::lib library;
    ASSERT_TRUE(library.open(libraryPath(), false));
    // A member of each half of the framework, by its decorated name.
    EXPECT_NE(library.symbol(u"_ZN5vcore4file5existEPKDs"), nullptr) << "vcore::file::exist";
    EXPECT_NE(library.symbol(u"_ZN5vcore3strC1EPKDsji"), nullptr) << "vcore::str::str";
    EXPECT_NE(library.symbol(u"_ZN4vwin7vWidget10invalidateEv"), nullptr) << "vwin::vWidget::invalidate";
    // A null result means something only because the lookups above succeed in the same library.
    EXPECT_EQ(library.symbol(u"_ZN6vvideo10dvPlayFile4openEPKDsj"), nullptr) << "the DV classes stay inside";
}

TEST(FenrowLibrary, VersionRecordNamesFenrowDll)
{
    const vcore::str path = libraryPath();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    // A size of 0 means the file has no version record to read.
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    // VerQueryValueW returns a pointer into `block`, not a copy, so `block` has to outlive
    // `value`.
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\OriginalFilename", &value, &length));
    EXPECT_EQ(text(static_cast<const char16_t*>(value)), "fenrow.dll");

    vcore::str version;
    ASSERT_TRUE(vcore::file::getFileVersion(path, version));
    EXPECT_EQ(text(version.getWCStr()), "1.0") << "the older framework's form";
}
