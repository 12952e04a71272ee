/*
 * Checks how vPixmap reads and writes TGA pictures by building files byte by byte, passing them
 * through a temporary directory and comparing the decoded pixels or the bytes written. Header and
 * tga() make the file, load() takes it through the disk into the fixture's pixmap, and pictureOf()
 * turns that into rows of colours. The table rows of a test share one pixmap, so each load meets
 * what the row before left behind unless the test repaints it first.
 */
#include "framework/win/vPixmap.h"

#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using vwin::vPixmap;
using Bytes = std::vector<uint8_t>;
using Picture = std::vector<std::vector<uint32_t>>;

namespace {

// The defaults describe an uncompressed 2 x 2 picture of 24 bits with its bottom row stored first,
// so a test sets just the fields it is about.
struct Header {
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t type = 2;
    uint16_t width = 2;
    uint16_t height = 2;
    uint8_t depth = 24;
    // Bit 0x20 says that the top row is stored first, and the low four bits count the alpha bits:
    // 0x28 is top row first with 8 bits of alpha.
    uint8_t descriptor = 0;
};

// Puts an 18-byte header before the data. Bytes 3 to 11 stay zero, and width and height go in low
// byte first. An image ID is not added here: a test that sets idLength has to put those bytes at
// the front of data itself.
Bytes tga(const Header& h, const Bytes& data)
{
    Bytes b(18 + data.size(), 0);
    b[0] = h.idLength;
    b[1] = h.mapType;
    b[2] = h.type;
    b[12] = static_cast<uint8_t>(h.width);
    b[13] = static_cast<uint8_t>(h.width >> 8);
    b[14] = static_cast<uint8_t>(h.height);
    b[15] = static_cast<uint8_t>(h.height >> 8);
    b[16] = h.depth;
    b[17] = h.descriptor;
    std::copy(data.begin(), data.end(), b.begin() + 18);
    return b;
}

Bytes join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void write(const std::string& path, const Bytes& b)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before load_tga() opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A file that cannot be opened gives empty Bytes, because the iterator is at its end from the
// start. SaveWritesOnlyTgaFiles relies on this to see that nothing was written.
Bytes read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Turns each char into one UTF-16 unit, which holds for plain ASCII paths.
std::u16string wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// The picture, rows top-down, all 32 bits.
Picture pictureOf(const vPixmap& p)
{
    Picture rows;
    for (int y = 0; y < p.bitmapInfo().bmiHeader.biHeight; ++y) {
        rows.emplace_back();
        for (int x = 0; x < p.bitmapInfo().bmiHeader.biWidth; ++x)
            rows.back().push_back(p.getColorFlip(x, y));
    }
    return rows;
}

class TgaFiles : public ::testing::Test {
protected:
    // Overwrites the same in.tga on each call and hands back the answer of load_tga(), so a test
    // can expect a refusal as well as a success.
    bool load(const Bytes& file)
    {
        write(dir.file("in.tga"), file);
        return pixmap.load_tga(wide(dir.file("in.tga")).c_str());
    }
    std::u16string path(const char* name) const { return wide(dir.file(name)); }

    vtest::TempDir dir;
    vPixmap pixmap;
};

// Four pixels stored as blue, green, red: the bytes 1, 2, 3 become 0xFF030201, with alpha 0xFF
// filled in because the file has none.
const Bytes kRows24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const Picture kBottomFirst = {{0xFF090807, 0xFF0C0B0A}, {0xFF030201, 0xFF060504}};

} // namespace

TEST_F(TgaFiles, PlainFilesPlaceTheirRows)
{
    Header top;
    top.descriptor = 0x20;
    Header deep;
    deep.depth = 32;
    deep.descriptor = 0x28;
    Header named;
    named.idLength = 3;
    Header marked; // begins as a UTF-16 text file would, FF FE, and is still a picture
    // This is also the length of the image ID, so the file needs 255 filler bytes before its
    // pixels.
    marked.idLength = 0xFF;
    marked.mapType = 0xFE;
    Header wide40;
    wide40.depth = 40;
    Header odd33;
    // The bytes of a pixel are the depth divided by 8 with the remainder dropped: 33 gives 4, 40
    // gives 5.
    odd33.depth = 33;
    struct Row {
        const char* name;
        Bytes file;
        Picture expected;
    };
    const Row table[] = {
        {"24 bits, the first stored row at the bottom", tga(Header{}, kRows24), kBottomFirst},
        {"24 bits, the first stored row at the top", tga(top, kRows24), {{0xFF030201, 0xFF060504}, {0xFF090807, 0xFF0C0B0A}}},
        {"32 bits keep their alpha", tga(deep, {1, 2, 3, 0x40, 4, 5, 6, 0x50, 7, 8, 9, 0x60, 10, 11, 12, 0}),
         {{0x40030201, 0x50060504}, {0x60090807, 0x000C0B0A}}},
        {"the image ID is skipped", tga(named, join({'x', 'y', 'z'}, kRows24)), kBottomFirst},
        {"a header that looks like a byte-order mark", tga(marked, join(Bytes(255, '#'), kRows24)), kBottomFirst},
        {"40 bits: five bytes a pixel, the first three its colour",
         tga(wide40, {1, 2, 3, 0x40, 0x41, 4, 5, 6, 0x50, 0x51, 7, 8, 9, 0x60, 0x61, 10, 11, 12, 0x70, 0x71}),
         kBottomFirst},
        {"33 bits: four bytes a pixel, but only 32 bits carry alpha",
         tga(odd33, {1, 2, 3, 0x40, 4, 5, 6, 0x50, 7, 8, 9, 0x60, 10, 11, 12, 0x70}), kBottomFirst},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // A failed load must end the test here, or the comparison would look at the picture of the
        // row before.
        ASSERT_TRUE(load(row.file));
        EXPECT_EQ(pictureOf(pixmap), row.expected);
    }
}

// In a packet header the top bit marks a run and the low seven bits hold the count less one: 0x83
// repeats one pixel four times, 0x01 is followed by two stored pixels.
TEST_F(TgaFiles, RunLengthPacketsRepeatOrCopy)
{
    Header rle;
    rle.type = 10;
    rle.width = 4;
    rle.height = 2;
    Header rle32 = rle;
    rle32.depth = 32;
    rle32.width = 2;
    rle32.descriptor = 0x20;
    Header rle48 = rle32;
    rle48.depth = 48;
    struct Row {
        const char* name;
        Bytes file;
        Picture expected;
    };
    const uint32_t A = 0xFF030201, B = 0xFF060504, C = 0xFF090807;
    // Packets do not carry over into the next row. With a width of 4, 0x87 asks for eight pixels:
    // four fill the bottom row, the rest are dropped, and the next packet starts the row above.
    // For 0x05 the two surplus stored pixels must still be read past, or their colour bytes would
    // be taken for a packet header.
    const Row table[] = {
        {"a run of four, then two stored and a run of two", tga(rle, {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x81, 1, 2, 3}),
         {{B, C, A, A}, {A, A, A, A}}},
        {"a run past the end of its row is cut there", tga(rle, {0x87, 1, 2, 3, 0x83, 7, 8, 9}), {{C, C, C, C}, {A, A, A, A}}},
        {"stored pixels past the end of a row are skipped", tga(rle, {0x05, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 0x83, 7, 8, 9}),
         {{C, C, C, C}, {A, A, A, A}}},
        {"32 bits with alpha, top row first", tga(rle32, {0x81, 1, 2, 3, 0x40, 0x01, 4, 5, 6, 0x50, 7, 8, 9, 0x60}),
         {{0x40030201, 0x40030201}, {0x50060504, 0x60090807}}},
        {"48 bits: six bytes a pixel, opaque",
         tga(rle48, {0x81, 1, 2, 3, 0x40, 0, 0, 0x01, 4, 5, 6, 0x50, 0, 0, 7, 8, 9, 0x60, 0, 0}), {{A, A}, {B, C}}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(load(row.file));
        EXPECT_EQ(pictureOf(pixmap), row.expected);
    }
}

TEST_F(TgaFiles, BadHeadersAreRefusedAndLeaveThePicture)
{
    Header colourMapped;
    colourMapped.type = 1;
    Header grey;
    grey.type = 3;
    Header shallow;
    shallow.depth = 16;
    Header almost;
    almost.depth = 23;
    Header noWidth;
    noWidth.width = 0;
    Header noHeight;
    noHeight.height = 0;
    struct Row {
        const char* name;
        Bytes file;
    };
    const Row table[] = {
        {"colour-mapped", tga(colourMapped, kRows24)},
        {"grey", tga(grey, kRows24)},
        {"16 bits a pixel", tga(shallow, kRows24)},
        {"23 bits a pixel", tga(almost, kRows24)},
        {"no width", tga(noWidth, kRows24)},
        {"no height", tga(noHeight, kRows24)},
        {"shorter than a header", Bytes(17, 0)},
        {"empty", Bytes{}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // A fresh marker for each row: a load that touched the pixmap before refusing the file
        // would change this pixel.
        pixmap.create(1, 1, 32);
        pixmap.fill(0x12345678);
        EXPECT_FALSE(load(row.file));
        EXPECT_EQ(pixmap.getColor(0, 0), 0x12345678u);
    }
    EXPECT_FALSE(pixmap.load_tga(path("missing.tga").c_str()));
    EXPECT_FALSE(pixmap.load_tga(nullptr));
}

TEST_F(TgaFiles, FilesCutShortFillWhatTheyHold)
{
    Header rle;
    rle.type = 10;
    struct Row {
        const char* name;
        Bytes file;
        Picture expected;
    };
    // A short file still loads, and pixels it does not fully hold stay 0, alpha included, instead
    // of opaque black. Eight bytes at 24 bits make two whole pixels; the two bytes left over are
    // dropped.
    const Row table[] = {
        {"plain, in the middle of the second row", tga(Header{}, {1, 2, 3, 4, 5, 6, 7, 8}), {{0, 0}, {0xFF030201, 0xFF060504}}},
        {"plain, in the middle of a pixel", tga(Header{}, {1, 2, 3, 4}), {{0, 0}, {0xFF030201, 0}}},
        {"plain, no pixels at all", tga(Header{}, {}), {{0, 0}, {0, 0}}},
        {"a run without its pixel", tga(rle, {0x81, 1, 2, 3, 0x81, 4}), {{0, 0}, {0xFF030201, 0xFF030201}}},
        {"stored pixels that run out", tga(rle, {0x03, 1, 2, 3, 4, 5}), {{0, 0}, {0xFF030201, 0}}},
        {"a packet header and nothing else", tga(rle, {0x80}), {{0, 0}, {0, 0}}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // The old picture has the size of the one in the file, and create() keeps the bitmap and
        // its pixels when the size is unchanged, so an unfilled pixel that was not cleared would
        // show 0x12345678.
        pixmap.create(2, 2, 32);
        pixmap.fill(0x12345678);
        ASSERT_TRUE(load(row.file));
        EXPECT_EQ(pictureOf(pixmap), row.expected) << "the rows missing are empty, not the old picture";
    }
}

TEST_F(TgaFiles, WrittenFilesAre32BitsTopRowFirst)
{
    ASSERT_TRUE(load(tga(Header{}, kRows24)));
    ASSERT_TRUE(pixmap.save_tga(path("out.tga").c_str()));
    const Bytes written = read(dir.file("out.tga"));
    // The source was 24 bits with its bottom row first; the file written has the top row first,
    // starting with 7, 8, 9, and an alpha byte of 0xFF for each pixel.
    const Bytes expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28,
                            7, 8, 9, 0xFF, 10, 11, 12, 0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF};
    EXPECT_EQ(written, expected);

    vPixmap back;
    ASSERT_TRUE(back.load_tga(path("out.tga").c_str()));
    EXPECT_EQ(pictureOf(back), kBottomFirst) << "a plain round trip";

    Header rle;
    rle.type = 10;
    rle.width = 3;
    rle.depth = 32;
    // At a width of 3, 0x82 fills the bottom row. The single stored pixel 9, 8, 7, 0x10 then
    // starts the top row, which a run of two completes, so the top-left colour is 0x10070809.
    ASSERT_TRUE(load(tga(rle, {0x82, 1, 2, 3, 0x80, 0x00, 9, 8, 7, 0x10, 0x81, 4, 5, 6, 0x20})));
    const Picture decoded = pictureOf(pixmap);
    ASSERT_TRUE(pixmap.save_tga(path("again.tga").c_str()));
    ASSERT_TRUE(back.load_tga(path("again.tga").c_str()));
    EXPECT_EQ(pictureOf(back), decoded) << "a run-length picture written and read back";
    EXPECT_EQ(decoded[0][0], 0x10070809u);

    // save_tga() accepts an empty pixmap and writes just the 18 header bytes, while save() in the
    // next test refuses one.
    vPixmap empty;
    EXPECT_TRUE(empty.save_tga(path("empty.tga").c_str())) << "a header alone";
    EXPECT_EQ(read(dir.file("empty.tga")).size(), 18u);
    EXPECT_FALSE(pixmap.save_tga(path("no/such/folder.tga").c_str()));
}

TEST_F(TgaFiles, SaveWritesOnlyTgaFiles)
{
    ASSERT_TRUE(load(tga(Header{}, kRows24)));
    struct Row {
        const char* name;
        bool written;
    };
    const Row table[] = {
        {"picture.tga", true}, {"PICTURE.TGA", true}, {"picture.bmp", false}, {"picture.Bmp", false},
        {"picture", false},    {"picture.tga.png", false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pixmap.save(path(row.name).c_str(), 90), row.written);
        EXPECT_EQ(!read(dir.file(row.name)).empty(), row.written);
    }
    EXPECT_FALSE(vPixmap().save(path("empty.tga").c_str(), 0)) << "nothing to save";
    EXPECT_TRUE(read(dir.file("empty.tga")).empty());
}
