/*
 * Loads icons and bitmaps from a resource table through the Win32 calls and checks size, colours,
 * sharing and error codes. The fixture builds the file bytes, lists them in a table and registers
 * that table for the program's module, so that LoadIconW and LoadImageW find them by number or
 * name. The table holds bare pointers into the fixture's byte arrays, so both must stay in place
 * while it is registered. It is registered and taken out again by its own address.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/tests/imageFiles.h"
#include "platform/sys/errors.h"
#include "platform/sys/modules.h"
#include "platform/sys/resources.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vtest;

namespace {

// A 2 x 2 icon of 24-bit colour: red, green / blue, white (top-down), the white one masked out.
Bytes iconFileBytes()
{
    // The bottom row comes first, as blue, green, red: blue and white, two padding bytes, then red
    // and green. In the mask 0x40 is the second pixel of the bottom row, the white one.
    const Bytes color = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    const Bytes mask = {0x40, 0, 0, 0, 0x00, 0, 0, 0};
    return iconFile({IconImage{2, 2, 24, iconBitmap(2, 2, 24, color, mask)}});
}

Bytes bmpFileBytes()
{
    DibSpec d;
    // Bottom row first again: 3, 2, 1 reads back as 0x010203 in the lower row, and 0x30, 0x20,
    // 0x10 as 0x102030 at the top left.
    d.pixels = {3, 2, 1, 6, 5, 4, 0, 0, 0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0, 0};
    return bmpFile(d);
}

// The program's resources for one test: an icon 101, a bitmap "PICTURE", and damaged copies
// of both. Registered as the program's own table while the fixture lives.
class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        icon = iconFileBytes();
        bitmap = bmpFileBytes();
        // Five bytes are missing at the end, so the image reaches past the data that is there.
        shortIcon.assign(icon.begin(), icon.end() - 5);
        badBitmap = bitmap;
        // A BMP file header takes 14 bytes, so byte 14 is the low byte of the size of the header
        // that follows.
        badBitmap[14] = 7; // no such header size
        entries = {
            {RT_GROUP_ICON, MAKEINTRESOURCEW(101), icon.data(), static_cast<DWORD>(icon.size())},
            {RT_BITMAP, u"Picture", bitmap.data(), static_cast<DWORD>(bitmap.size())},
            {RT_GROUP_ICON, MAKEINTRESOURCEW(102), shortIcon.data(), static_cast<DWORD>(shortIcon.size())},
            {RT_BITMAP, MAKEINTRESOURCEW(103), badBitmap.data(), static_cast<DWORD>(badBitmap.size())},
        };
        platform::registerModuleResources(&anchor, entries.data(), entries.size());
        program = GetModuleHandleW(nullptr);
    }
    // Runs before the members are destroyed, so the registered table never points at freed bytes.
    void TearDown() override { platform::unregisterModuleResources(entries.data()); }

    static inline int anchor = 0; // an address inside the program
    Bytes icon, bitmap, shortIcon, badBitmap;
    std::vector<platform::ResourceEntry> entries;
    HMODULE program = nullptr;
};

// Gives the icon's colour pixels with the top row first and sets w and h, or returns an empty list
// if the handle is not accepted.
std::vector<uint32_t> iconColors(HICON icon, int& w, int& h)
{
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return {};
    std::vector<uint32_t> pixels = pixelsOf(info.hbmColor, w, h);
    // GetIconInfo makes two new bitmaps that belong to the caller; without these calls each use
    // would leak both.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

} // namespace

TEST_F(ProgramResources, IconLoadsSharedAtTheDefaultSize)
{
    HICON icon = LoadIconW(program, MAKEINTRESOURCEW(101));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(program, MAKEINTRESOURCEW(101)), icon) << "made once, handed out again";
    int w = 0, h = 0;
    const std::vector<uint32_t> color = iconColors(icon, w, h);
    EXPECT_EQ(w, kIconSide);
    EXPECT_EQ(h, kIconSide);
    ASSERT_EQ(color.size(), static_cast<size_t>(kIconSide * kIconSide));
    // The 2 x 2 image is stretched to the default size, so its corner colours stay in the corners:
    // red first, white last.
    EXPECT_EQ(color[0], 0x00FF0000u);
    EXPECT_EQ(color.back(), 0x00FFFFFFu);
    // Destroying a shared icon reports success but leaves it usable, as the next check shows.
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(iconColors(icon, w, h).size(), static_cast<size_t>(kIconSide * kIconSide)) << "shared icons stay";
}

TEST_F(ProgramResources, UnsharedLoadsAreNewImagesOfTheAskedSize)
{
    // Sizes of 0 without LR_DEFAULTSIZE keep the resource's own 2 x 2.
    HICON a = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(101), IMAGE_ICON, 0, 0, 0));
    HICON b = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(101), IMAGE_ICON, 0, 0, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    int w = 0, h = 0;
    EXPECT_EQ(iconColors(a, w, h), (std::vector<uint32_t>{0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF}));
    EXPECT_TRUE(DestroyIcon(a));
    // An unshared icon is really gone after the first call, so the second one fails.
    EXPECT_FALSE(DestroyIcon(a));
    DestroyIcon(b);

    // The table says "Picture": names match whatever their case, here and in the narrow call
    // below.
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(program, u"PICTURE", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(pixelsOf(bitmap, w, h), (std::vector<uint32_t>{0x102030, 0x405060, 0x010203, 0x040506}));
    DeleteObject(bitmap);
    HANDLE narrow = LoadImageA(program, "picture", IMAGE_BITMAP, 0, 0, 0);
    EXPECT_NE(narrow, nullptr);
    DeleteObject(narrow);
}

TEST_F(ProgramResources, DeletedSharedBitmapIsMadeAgain)
{
    HANDLE first = LoadImageW(program, u"Picture", IMAGE_BITMAP, 0, 0, LR_SHARED);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadImageW(program, u"Picture", IMAGE_BITMAP, 0, 0, LR_SHARED), first);
    // Unlike DestroyIcon on a shared icon, this does delete the bitmap. The next shared load must
    // notice that its remembered handle is dead and make a new bitmap.
    DeleteObject(first);
    HANDLE again = LoadImageW(program, u"Picture", IMAGE_BITMAP, 0, 0, LR_SHARED);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetObjectType(again), OBJ_BITMAP);
}

TEST_F(ProgramResources, MissingOrDamagedResourcesAreRefused)
{
    struct Row {
        const char* name;
        HMODULE module;
        LPCWSTR id;
        UINT type;
        DWORD error;
    };
    // The type is looked up before the name. There are no cursors, so any cursor fails on its
    // type, while icons exist and so an unknown icon fails on its name.
    const Row table[] = {
        {"no such icon", program, MAKEINTRESOURCEW(999), IMAGE_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"no cursors at all", program, MAKEINTRESOURCEW(101), IMAGE_CURSOR, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a bitmap is no icon", program, u"Picture", IMAGE_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"icon cut short", program, MAKEINTRESOURCEW(102), IMAGE_ICON, ERROR_INVALID_DATA},
        {"bitmap with a bad header", program, MAKEINTRESOURCEW(103), IMAGE_BITMAP, ERROR_INVALID_DATA},
        {"the system has no icon 101", nullptr, MAKEINTRESOURCEW(101), IMAGE_ICON, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Cleared so that an error left by the row before can't pass for this one's.
        SetLastError(0);
        EXPECT_EQ(LoadImageW(row.module, row.id, row.type, 0, 0, LR_SHARED), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }
}

TEST_F(ProgramResources, TableRegisteredAgainAnswersWithItsOwnImages)
{
    HICON before = LoadIconW(program, MAKEINTRESOURCEW(101));
    ASSERT_NE(before, nullptr);
    // The same table record, now naming another icon: as a module unloaded and another loaded
    // in its place.
    platform::unregisterModuleResources(entries.data());
    const Bytes blueRows = {0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0};
    // Eight zero mask bytes are two rows of four, which makes all four pixels opaque.
    const Bytes blue = iconFile({IconImage{2, 2, 24, iconBitmap(2, 2, 24, blueRows, Bytes(8, 0))}});
    entries[0].data = blue.data();
    entries[0].size = static_cast<DWORD>(blue.size());
    platform::registerModuleResources(&anchor, entries.data(), entries.size());
    HICON after = LoadIconW(program, MAKEINTRESOURCEW(101));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    int w = 0, h = 0;
    EXPECT_EQ(iconColors(after, w, h)[0], 0x000000FFu);
}
