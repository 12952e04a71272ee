/*
 * Builds bitmap, icon and cursor files as byte vectors, and does the file and pixel reading that
 * tests need around them. Numbers go in low byte first. A description becomes a packed bitmap,
 * which then either gets a file header in front or, joined to a mask, goes into an icon directory.
 * The builders do not check the values given, so a broken file can be described as easily as a
 * good one.
 */
#include "platform/gdi/tests/imageFiles.h"

#include <fstream>
#include <iterator>

namespace vtest {

// Overwrites two bytes that must already exist. Bits above the low 16 are dropped.
void put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void append16(Bytes& b, uint32_t v)
{
    b.resize(b.size() + 2);
    put16(b, b.size() - 2, v);
}

void append32(Bytes& b, uint32_t v)
{
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}

Bytes dibBytes(const DibSpec& d)
{
    Bytes b;
    // The 12-byte header has 16-bit sizes and no compression or colour count field, so the spec's
    // compression, masks and colorsUsed are ignored here. Its colour table entries take three
    // bytes, not four.
    if (d.headerSize == 12) {
        append32(b, 12);
        append16(b, static_cast<uint32_t>(d.width));
        append16(b, static_cast<uint32_t>(d.height));
        append16(b, d.planes);
        append16(b, d.bits);
        for (uint32_t c : d.palette) {
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c >> 16));
        }
    } else {
        append32(b, d.headerSize);
        append32(b, static_cast<uint32_t>(d.width));
        append32(b, static_cast<uint32_t>(d.height));
        append16(b, d.planes);
        append16(b, d.bits);
        append32(b, d.compression);
        append32(b, static_cast<uint32_t>(d.pixels.size()));
        append32(b, 2835);
        append32(b, 2835);
        append32(b, d.colorsUsed ? d.colorsUsed : static_cast<uint32_t>(d.palette.size()));
        append32(b, 0);
        const size_t header = b.size();
        // Forty bytes are written by now. A longer header is filled up with zeros, while a
        // headerSize of 20 cuts nothing: only the first field says 20. In a 124-byte header the
        // masks then overwrite offsets 40, 44, 48 and 52.
        b.resize(std::max<size_t>(b.size(), d.headerSize), 0);
        for (size_t i = 0; i < d.masks.size(); ++i) {
            if (d.headerSize == 40)
                append32(b, d.masks[i]);
            else
                put32(b, header + 4 * i, d.masks[i]);
        }
        for (uint32_t c : d.palette)
            append32(b, c);
    }
    b.insert(b.end(), d.pixels.begin(), d.pixels.end());
    return b;
}

Bytes bmpFile(const DibSpec& d)
{
    const Bytes dib = dibBytes(d);
    Bytes b{'B', 'M'};
    append32(b, static_cast<uint32_t>(14 + dib.size()));
    append32(b, 0);
    // The pixels come last, so their offset is the length of all before them: with 16 pixel bytes,
    // a 40-byte header and no palette, 14 + 56 - 16 = 54.
    append32(b, static_cast<uint32_t>(14 + dib.size() - d.pixels.size()));
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

Bytes iconBitmap(int width, int height, int bits, const Bytes& colorRows, const Bytes& maskRows,
                 const std::vector<uint32_t>& palette)
{
    DibSpec d;
    d.width = width;
    d.height = 2 * height;
    d.bits = static_cast<uint16_t>(bits);
    d.palette = palette;
    d.pixels = colorRows;
    d.pixels.insert(d.pixels.end(), maskRows.begin(), maskRows.end());
    return dibBytes(d);
}

Bytes iconFile(const std::vector<IconImage>& images, bool cursor)
{
    Bytes b;
    append16(b, 0);
    append16(b, cursor ? 2 : 1);
    append16(b, static_cast<uint32_t>(images.size()));
    // Image data starts after the 6-byte head and one 16-byte entry per image: at 38 for two
    // images. Each further image starts where the one before it ends.
    size_t offset = 6 + 16 * images.size();
    for (const IconImage& image : images) {
        b.push_back(static_cast<uint8_t>(image.width == 256 ? 0 : image.width));
        b.push_back(static_cast<uint8_t>(image.height == 256 ? 0 : image.height));
        b.push_back(0);
        b.push_back(0);
        // These two words hold the hotspot in a cursor, but the plane count and bit depth in an
        // icon.
        append16(b, cursor ? static_cast<uint32_t>(image.hotspot.x) : 1);
        append16(b, cursor ? static_cast<uint32_t>(image.hotspot.y) : static_cast<uint32_t>(image.bits));
        append32(b, static_cast<uint32_t>(image.bytes.size()));
        append32(b, static_cast<uint32_t>(offset));
        offset += image.bytes.size();
    }
    for (const IconImage& image : images)
        b.insert(b.end(), image.bytes.begin(), image.bytes.end());
    return b;
}

bool writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint32_t> pixelsOf(HBITMAP bitmap, int& width, int& height)
{
    BITMAP bm{};
    GetObjectW(bitmap, sizeof(bm), &bm);
    width = bm.bmWidth;
    height = bm.bmHeight;
    std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC dc = CreateCompatibleDC(nullptr);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    return out;
}

uint32_t crc32(const uint8_t* data, size_t size)
{
    // Bitwise CRC-32, low bit first. The register starts as all ones and is inverted at the end,
    // so empty input gives 0 and the text "123456789" gives 0xCBF43926.
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320 : c >> 1;
    }
    return ~c;
}

} // namespace vtest
