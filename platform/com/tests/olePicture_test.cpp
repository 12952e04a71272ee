/*
 * Loads pictures from memory through OleLoadPicture and looks at the bitmap behind the result.
 * Test bytes are copied into a global block, wrapped in a stream that owns it, and decoded by the
 * load helper, which drops the stream at once. The handle is then inspected with GetObjectW, while
 * the picture keeps ownership of it.
 */
#include "platform/com/picture.h"

#include "platform/gdi/gdi.h"
#include "platform/sys/globalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A 2 x 2 24-bit BMP file: top row red, green; bottom row blue, white.
Bytes bmpFile()
{
    Bytes b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    b.resize(54, 0);
    // Rows are stored bottom first, each with 6 bytes of pixels padded to 8; these 16 bytes after
    // the 54 of header make the 70 given as the file size.
    const Bytes rows = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

Bytes dataFile(const char* name)
{
    std::ifstream f(std::string(GDI_TEST_DATA) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

IStream* streamOf(const Bytes& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream* s = nullptr;
    // TRUE hands the block to the stream, so releasing the stream is all the cleanup a caller has.
    CreateStreamOnHGlobal(block, TRUE, &s);
    return s;
}

// A negative size means the length of bytes; 0 is passed on as it is, which the GIF test uses to
// read the rest of the stream.
HRESULT load(const Bytes& bytes, IPicture** picture, LONG size = -1)
{
    IStream* s = streamOf(bytes);
    const HRESULT hr = OleLoadPicture(s, size < 0 ? static_cast<LONG>(bytes.size()) : size, TRUE, IID_IPicture,
                                      reinterpret_cast<void**>(picture));
    s->Release();
    return hr;
}

HBITMAP bitmapOf(IPicture* p)
{
    OLE_HANDLE h = 0;
    EXPECT_EQ(p->get_Handle(&h), S_OK);
    // The integer is widened to pointer size before it becomes a handle. The caller must not
    // delete the bitmap.
    return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(h));
}

} // namespace

TEST(OlePicture, BitmapFileBecomesAnOpaqueBottomUpBitmapOwnedByThePicture)
{
    IPicture* p = nullptr;
    ASSERT_EQ(load(bmpFile(), &p), S_OK);
    ASSERT_NE(p, nullptr);
    HBITMAP bitmap = bitmapOf(p);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
    // A positive height marks a bottom-up bitmap.
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    const auto* px = static_cast<const uint32_t*>(ds.dsBm.bmBits);
    // Pixels read as alpha, red, green, blue from the top byte down, so this is blue with the
    // alpha of FF that the 24-bit source lacks.
    EXPECT_EQ(px[0], 0xFF0000FFu) << "memory row 0 is the bottom row";
    EXPECT_EQ(px[1], 0xFFFFFFFFu);
    EXPECT_EQ(px[2], 0xFFFF0000u);
    EXPECT_EQ(px[3], 0xFF00FF00u);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(GetObjectType(bitmap), 0u) << "released with the picture";
}

TEST(OlePicture, GifAndTheRestOfTheStreamAreRead)
{
    IPicture* p = nullptr;
    ASSERT_EQ(load(dataFile("two.gif"), &p, 0), S_OK);
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(bitmapOf(p), sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, 2);
    p->Release();
}

TEST(OlePicture, OtherDataIsRefused)
{
    Bytes cut = bmpFile();
    // Keeps the header but only 6 of the 16 pixel bytes.
    cut.resize(60);
    struct Row {
        const char* name;
        Bytes bytes;
    };
    const Row table[] = {
        {"a PNG file, which this decoder does not read", dataFile("alpha.png")},
        {"a bitmap cut short", cut},
        {"text", Bytes{'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // dataFile gives no bytes when it cannot open the file, and the row would then test the
        // wrong thing.
        ASSERT_FALSE(row.bytes.empty());
        IPicture* p = reinterpret_cast<IPicture*>(1);
        EXPECT_EQ(load(row.bytes, &p), CTL_E_INVALIDPICTURE);
        EXPECT_EQ(p, nullptr);
    }
    // A valid bitmap, so only the requested interface can be the reason for the refusal.
    IStream* s = streamOf(bmpFile());
    void* out = nullptr;
    EXPECT_EQ(OleLoadPicture(s, 0, TRUE, IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(OleLoadPicture(nullptr, 0, TRUE, IID_IPicture, &out), E_POINTER);
    s->Release();
}
