// The BMP and icon readers under the fuzzer. The first byte of an input chooses what the rest is:
// a BMP file loaded as a bitmap (as a DIB section or a device bitmap), an ICO or CUR file loaded
// as an icon or cursor of a size the next bytes choose, or a BMP or ICO picture decoded from
// memory. Whatever is made is read back, drawn into a memory device context and destroyed.
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/tempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Every pixel of a bitmap, read back as 32-bit rows.
void readBack(HBITMAP bitmap)
{
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof info, &info))
        fail("a bitmap the reader made has no size");
    if (info.bmWidth <= 0 || info.bmHeight <= 0)
        return;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = info.bmWidth;
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.data(), &header, DIB_RGB_COLORS);
    DeleteDC(dc);
}

void bitmapFile(const std::string& bytes, bool section)
{
    if (!vtest::writeFile("image.bmp", bytes))
        fail("the file could not be written");
    const UINT flags = LR_LOADFROMFILE | (section ? LR_CREATEDIBSECTION : 0);
    if (auto* bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, u"image.bmp", IMAGE_BITMAP, 0, 0, flags))) {
        readBack(bitmap);
        DeleteObject(bitmap);
    }
}

void iconFile(const std::string& bytes, bool cursor, int width, int height)
{
    const char16_t* name = cursor ? u"image.cur" : u"image.ico";
    if (!vtest::writeFile(cursor ? "image.cur" : "image.ico", bytes))
        fail("the file could not be written");
    auto* icon = static_cast<HICON>(LoadImageW(nullptr, name, cursor ? IMAGE_CURSOR : IMAGE_ICON, width, height,
                                              LR_LOADFROMFILE));
    if (!icon)
        return;
    ICONINFO info{};
    if (GetIconInfo(icon, &info)) {
        if (info.hbmColor)
            readBack(info.hbmColor);
        if (info.hbmMask)
            readBack(info.hbmMask);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateCompatibleBitmap(dc, 48, 48);
    HGDIOBJ old = SelectObject(dc, target);
    DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DrawIconEx(dc, 4, 4, icon, 40, 24, 0, nullptr, DI_NORMAL);
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DestroyIcon(icon);
}

// Only the readers of our own: the compressed formats go to the backend's decoders.
void pictureInMemory(const std::string& bytes)
{
    const bool bmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    const bool ico = bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[2] == 2) &&
                     bytes[3] == 0;
    if (!bmp && !ico)
        return;
    const std::optional<platform::Picture> picture = platform::decodePicture(bytes.data(), bytes.size());
    if (!picture)
        return;
    if (picture->pixels.size() != static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height))
        fail("a picture's pixels are not its size");
    if (HBITMAP bitmap = platform::createPictureBitmap(*picture)) {
        readBack(bitmap);
        DeleteObject(bitmap);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The files go into the working folder, a fresh one of the target's own.
    vtest::FuzzInput in(data, size);
    const uint32_t what = in.byte() % 5;
    switch (what) {
    case 0:
    case 1:
        bitmapFile(in.rest(), what == 1);
        break;
    case 2:
    case 3: {
        const int width = in.byte() % 65;
        const int height = in.byte() % 65;
        iconFile(in.rest(), what == 3, width, height);
        break;
    }
    default:
        pictureInMemory(in.rest());
        break;
    }
    return 0;
}
