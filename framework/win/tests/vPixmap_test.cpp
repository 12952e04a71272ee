/*
 * Pins down how vPixmap creates, shares, copies and transforms 32-bit bitmaps whose memory rows
 * run from the bottom up. Most pictures are written as rows of letters: sheet() paints them and
 * picture() reads them back through the same legend, top row first. Two ways of counting rows meet
 * here: getColor(), scanLine(), crop() and maskColor() start at the bottom, while getColorFlip(),
 * scanLineReverse(), fillRect() and correct() start at the top. Ownership differs too: copy()
 * duplicates the pixels, take() moves the handles, and a copy-constructed pixmap shares them
 * without releasing them.
 */
#include "framework/win/vPixmap.h"

#include "framework/win/tests/pixmapPicture.h"
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using vtest::picture;
using vwin::vPixmap;
using vwin::vRect;
using Rows = std::vector<std::string>;

namespace {

// The value 0 reads as '0', and each letter stands for an opaque colour with its character code in
// the low byte: 'a' is 0xFF000061, 'z' is 0xFF00007A. That lets a test write a colour as
// 0xFF000000u | 'a'.
const std::map<uint32_t, char> kLetters = [] {
    std::map<uint32_t, char> legend{{0, '0'}};
    for (char c = 'a'; c <= 'z'; ++c)
        legend[0xFF000000u | static_cast<uint32_t>(c)] = c;
    return legend;
}();

// Takes the top row first, one character for each pixel: {"ab", "cd"} makes a 2 x 2 pixmap with
// "cd" in memory row 0.
vPixmap sheet(const Rows& rows)
{
    vPixmap p;
    vtest::paint(p, rows, kLetters);
    return p;
}

} // namespace

TEST(VPixmap, CreateMakesAZeroedBottomUpBitmapOnce)
{
    vPixmap empty;
    EXPECT_FALSE(empty.initialized());
    EXPECT_EQ(empty.pixels(), nullptr);
    EXPECT_FALSE(empty.fill(1));
    EXPECT_EQ(empty.getPixel(0, 0), nullptr);

    vPixmap p(100, 50);
    ASSERT_TRUE(p.initialized());
    EXPECT_EQ(p.width(), 100);
    EXPECT_EQ(p.height(), 50);
    EXPECT_EQ(p.invWidth(), 100);
    const BITMAPINFOHEADER& h = p.bitmapInfo().bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biHeight, 50) << "bottom-up";
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(p.getColor(99, 49), 0u);
    uint32_t* pixels = p.pixels();
    p.fill(0x11223344);
    // Creating the size already there succeeds without clearing, so the colour filled in before is
    // still found. A new size, as in resize(4, 2) below, starts from zeroes.
    EXPECT_TRUE(p.create(100, 50, 32));
    EXPECT_EQ(p.pixels(), pixels) << "the same size keeps the bitmap";
    EXPECT_EQ(p.getColor(3, 3), 0x11223344u);
    EXPECT_TRUE(p.resize(100, 50));
    EXPECT_TRUE(p.resize(4, 2));
    EXPECT_EQ(p.getColor(0, 0), 0u);
    // A refused size also drops the 4 x 2 bitmap held until now, unlike crop(), which keeps the
    // picture when it fails.
    EXPECT_FALSE(p.create(0, 5, 32));
    EXPECT_FALSE(p.initialized()) << "a failed create leaves it empty";
    EXPECT_FALSE(p.create(4, 4, 24)) << "only 32-bit bitmaps";
}

// Outside the bitmap the row calls answer null and the colour calls 0. That 0 is also the value of
// an empty pixel, so a caller cannot tell the two apart by colour.
TEST(VPixmap, MemoryRowsStartAtTheBottom)
{
    vPixmap p = sheet({"ab", "cd"});
    EXPECT_EQ(p.getColor(0, 0), 0xFF000000u | 'c') << "the bottom-left pixel";
    EXPECT_EQ(p.getColorFlip(0, 0), 0xFF000000u | 'a') << "the top-left pixel";
    EXPECT_EQ(p.scanLine(1)[1], 0xFF000000u | 'b');
    EXPECT_EQ(p.scanLineReverse(1)[0], 0xFF000000u | 'c');
    EXPECT_EQ(p.scanLine(2), nullptr);
    EXPECT_EQ(p.scanLineReverse(-1), nullptr);
    EXPECT_EQ(p.getColor(2, 0), 0u);
    EXPECT_EQ(p.getColorFlip(0, -1), 0u);
}

TEST(VPixmap, FillRectWritesItsColourCutToThePixmap)
{
    struct Row {
        const char* name;
        vRect r;
        Rows expected;
    };
    // The rectangles are x, y, width, height, with y from the top. The one at (-2, -1), 3 x 2,
    // covers columns -2 to 0 and rows -1 to 0, which leaves just the top-left pixel.
    const Row table[] = {
        {"inside", vRect(1, 1, 2, 1), {"0000", "0zz0", "0000"}},
        {"from left of and above the pixmap", vRect(-2, -1, 3, 2), {"z000", "0000", "0000"}},
        {"past the right and bottom", vRect(2, 1, 9, 9), {"0000", "00zz", "00zz"}},
        {"beyond the right", vRect(4, 0, 2, 2), {"0000", "0000", "0000"}},
        {"no width", vRect(2, 0, 0, 3), {"0000", "0000", "0000"}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        vPixmap p(4, 3);
        p.fillRect(row.r, 0xFF00007A);
        EXPECT_EQ(picture(p, kLetters), row.expected);
    }
    vPixmap p(2, 2);
    p.fillRect(0, 0, 1, 1, 0x12345678);
    EXPECT_EQ(p.getColorFlip(0, 0), 0x12345678u) << "the top byte too";
}

TEST(VPixmap, CopiesAndTakeOver)
{
    vPixmap a = sheet({"ab", "cd"});
    // The letters are opaque, so this leaves their colours alone and only sets the mark; picture
    // and mark can then be checked apart.
    a.preMultiply();
    vPixmap b;
    ASSERT_TRUE(b.copy(a));
    EXPECT_NE(b.pixels(), a.pixels());
    EXPECT_EQ(picture(b, kLetters), (Rows{"ab", "cd"}));
    EXPECT_FALSE(b.isPreMultiplied()) << "the mark is not copied";
    vPixmap assigned;
    assigned = a;
    EXPECT_EQ(picture(assigned, kLetters), (Rows{"ab", "cd"}));
    // Copying an empty pixmap counts as success and empties the target, whereas take() from an
    // empty one answers false.
    EXPECT_TRUE(b.copy(vPixmap()));
    EXPECT_FALSE(b.initialized()) << "an empty other empties it";

    // Kept from before the take, to show that the very same bitmap and pixels moved over instead
    // of a duplicate.
    HBITMAP bitmap = a;
    uint32_t* pixels = a.pixels();
    vPixmap c;
    ASSERT_TRUE(c.take(a));
    EXPECT_EQ(static_cast<HBITMAP>(c), bitmap);
    EXPECT_EQ(c.pixels(), pixels);
    EXPECT_TRUE(c.isPreMultiplied());
    EXPECT_FALSE(a.initialized());
    vPixmap nothing;
    EXPECT_FALSE(a.take(nothing)) << "nothing to take";
    EXPECT_TRUE(c.take(c));

    const vPixmap shared(c);
    EXPECT_EQ(shared.pixels(), c.pixels());
    EXPECT_EQ(static_cast<HDC>(shared), static_cast<HDC>(c));
}

// The nested scopes set the order of destruction. Bitmap and device context must outlive both
// done() and the destructor of the copy, and must be gone once the owner ends; GetObjectType()
// answers 0 for a handle that no longer exists.
TEST(VPixmap, SharedCopyReleasesNothing)
{
    HBITMAP bitmap;
    HDC dc;
    {
        vPixmap owner(3, 3);
        bitmap = owner;
        dc = owner;
        {
            vPixmap copy(owner);
            copy.fill(0xFF0000FF);
            copy.done();
            EXPECT_FALSE(copy.initialized());
        }
        EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP);
        EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
        EXPECT_EQ(owner.getColor(1, 1), 0xFF0000FFu) << "the copy drew into the same pixels";
    }
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST(VPixmap, DeviceBitmapsAreCopiedAtTheirSize)
{
    const uint32_t rows[] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
    HBITMAP device = CreateBitmap(3, 2, 1, 32, rows); // rows top-down
    vPixmap p;
    ASSERT_TRUE(p.copy(device));
    EXPECT_EQ(p.width(), 3);
    EXPECT_EQ(p.getColorFlip(0, 0), 0xFF000001u);
    EXPECT_EQ(p.getColorFlip(2, 1), 0xFF000006u);
    vPixmap assigned;
    assigned = device;
    // getColor() counts from the bottom, so (0, 0) is the first pixel of the second row given,
    // which is 4 and not 1.
    EXPECT_EQ(assigned.getColor(0, 0), 0xFF000004u);
    DeleteObject(device);
    // The cast chooses the overload for a header with bits. A null header fails, and the picture p
    // held before is gone as well.
    EXPECT_FALSE(p.copy(static_cast<BITMAPINFOHEADER*>(nullptr), nullptr));
    EXPECT_FALSE(p.initialized());

    vPixmap selected(1, 1);
    selected.fill(0xFF000008);
    vPixmap fromSelected;
    // GDI lets a bitmap be selected into one device context at a time, and this one is still
    // selected in its own pixmap.
    ASSERT_TRUE(fromSelected.copy(static_cast<HBITMAP>(selected))) << "a bitmap selected elsewhere is read all the same";
    EXPECT_EQ(fromSelected.getColor(0, 0), 0xFF000008u);

    vPixmap own(2, 2);
    own.fill(0xFF000007);
    // From here on the bitmap belongs to the caller: the pixmap is empty, and the test deletes the
    // handle itself at the end.
    HBITMAP detached = own.detachBitmap();
    EXPECT_FALSE(own.initialized());
    EXPECT_EQ(own.pixels(), nullptr);
    vPixmap again;
    ASSERT_TRUE(again.copy(detached)) << "no longer selected where it was";
    EXPECT_EQ(again.getColor(1, 1), 0xFF000007u);
    DeleteObject(detached);
}

TEST(VPixmap, GetPixelsAnswersTheBitmapsOwnPixels)
{
    vPixmap p = sheet({"ab", "cd"});
    // This changes the size reported but not the bitmap. Bounds are still checked against 2 x 2,
    // so x = 5 is outside although width() says 800, until getPixels() restores the real size.
    p.mapSize(800, 600);
    EXPECT_EQ(p.width(), 800);
    EXPECT_EQ(p.getColor(1, 1), 0xFF000000u | 'b') << "pixel calls keep to the bitmap's own size";
    EXPECT_EQ(p.getPixel(5, 0), nullptr);
    uint32_t* own = p.getPixels();
    EXPECT_EQ(own, p.pixels());
    EXPECT_EQ(p.width(), 2) << "the size read back from the bitmap";
    own[0] = 0xFF00007A;
    EXPECT_EQ(p.getColor(0, 0), 0xFF00007Au) << "written straight into the picture";
    // Handing the pixmap its own pixels back is allowed, with source and target the same memory.
    EXPECT_TRUE(p.setPixels(own, BI_RGB));

    uint32_t other[4] = {0xFF000077, 0xFF000078, 0xFF000079, 0xFF00007A};
    // The first row given becomes memory row 0, the bottom: "wx" ends up below "yz". BI_BITFIELDS
    // below keeps the same order.
    EXPECT_TRUE(p.setPixels(other, BI_RGB));
    EXPECT_EQ(picture(p, kLetters), (Rows{"yz", "wx"}));
    uint32_t fields[4] = {0xFF000061, 0xFF000062, 0xFF000063, 0xFF000064};
    EXPECT_TRUE(p.setPixels(fields, BI_BITFIELDS));
    EXPECT_EQ(picture(p, kLetters), (Rows{"cd", "ab"}));
    EXPECT_FALSE(p.setPixels(nullptr, BI_RGB));
    EXPECT_FALSE(vPixmap().setPixels(other, BI_RGB));
    EXPECT_EQ(vPixmap().getPixels(), nullptr);
}

TEST(VPixmap, AlphaPremultiplyAndCorrection)
{
    vPixmap p(3, 1);
    *p.getPixel(0, 0) = 0x80FF8040;
    *p.getPixel(1, 0) = 0xFFFF8040;
    *p.getPixel(2, 0) = 0x00FF8040;
    p.preMultiply();
    EXPECT_TRUE(p.isPreMultiplied());
    // Each channel is multiplied by alpha and divided by 256, fractions dropped: 255 x 128 / 256
    // gives 127, or 0x7F, where dividing by 255 would give 0x80. The same sum would turn an opaque
    // 255 into 254, which is why the opaque pixel has a check of its own.
    EXPECT_EQ(p.getColor(0, 0), 0x807F4020u);
    EXPECT_EQ(p.getColor(1, 0), 0xFFFF8040u) << "opaque pixels keep their colour";
    EXPECT_EQ(p.getColor(2, 0), 0x00000000u);
    // The mark stops a second pass, which would darken 0x7F to 0x3F.
    p.preMultiply();
    EXPECT_EQ(p.getColor(0, 0), 0x807F4020u) << "once only";

    // Replaces the alpha byte, 0.5 x 255 cut to 0x7F, and leaves the colours as they are, not
    // scaled to the new alpha. Since it replaces and does not multiply, 1.0 also makes the pixel
    // opaque that began with alpha 0.
    p.setAlpha(0.5);
    EXPECT_EQ(p.getColor(1, 0), 0x7FFF8040u);
    EXPECT_TRUE(p.isPreMultiplied());
    p.setAlpha(1.0);
    EXPECT_EQ(p.getColor(2, 0) >> 24, 0xFFu);

    vPixmap c(3, 2);
    c.fill(0x80102030);
    const uint32_t before = c.getColor(0, 0);
    EXPECT_TRUE(c.correct(1.0, 1.0, 1.0, 0, 0, 3, 2));
    EXPECT_EQ(c.getColor(0, 0), before);
    // A width of -1 reaches to the right edge: from x = 1 that is columns 1 and 2, and the height
    // of 1 keeps it to the top row.
    EXPECT_TRUE(c.correct(1.0, 2.0, 1.0, 1, 0, -1, 1)) << "the rest of the row, top row only";
    EXPECT_EQ(c.getColorFlip(0, 0), 0x80102030u);
    EXPECT_EQ(c.getColorFlip(1, 0), 0x80FFFFFFu) << "every channel 255, alpha kept";
    EXPECT_EQ(c.getColorFlip(2, 0), 0x80FFFFFFu);
    EXPECT_EQ(c.getColorFlip(1, 1), 0x80102030u);
    // The third factor scales the channels: 0x10, 0x20, 0x30 at 0.5 become 0x08, 0x10, 0x18, while
    // alpha stays 0x80.
    EXPECT_TRUE(c.correct(1.0, 1.0, 0.5, -5, -5, 20, 20)) << "cut to the picture";
    EXPECT_EQ(c.getColorFlip(0, 1), 0x80081018u);
    EXPECT_FALSE(c.correct(1.0, 1.0, 0.5, 3, 0, 5, 5)) << "nothing left of the rectangle";
    EXPECT_FALSE(vPixmap().correct(2.0, 1.0, 1.0, 0, 0, 1, 1));
    vPixmap g(1, 1);
    g.fill(0x00404040);
    EXPECT_TRUE(g.correct(2.0, 1.0, 1.0, 0, 0, 1, 1));
    // The fraction is dropped, giving 0x7F, and an alpha of 0 does not keep the pixel from being
    // corrected.
    EXPECT_EQ(g.getColor(0, 0), 0x007F7F7Fu) << "255 x sqrt(64 / 255) = 127.75";
}

TEST(VPixmap, FlipCropAndRotateKeepTheirRowOrder)
{
    const Rows original = {"abc", "def"};
    vPixmap p = sheet(original);
    ASSERT_TRUE(p.flip());
    EXPECT_EQ(picture(p, kLetters), (Rows{"def", "abc"}));
    vPixmap flipped;
    ASSERT_TRUE(flipped.flip(&p));
    EXPECT_EQ(picture(flipped, kLetters), original);
    EXPECT_FALSE(vPixmap().flip());

    // Here y counts memory rows from the bottom. The crop at (-1, 1), 3 x 2, takes columns -1 to 1
    // of memory rows 1 and 2: row 2 lies above the picture and gives "000", row 1 is "abc" and
    // gives "0ab".
    struct CropRow {
        const char* name;
        int x, y, w, h;
        Rows expected;
    };
    // Memory rows: row 0 is "def", the bottom.
    const CropRow crops[] = {
        {"the bottom row's middle", 1, 0, 2, 1, {"ef"}},
        {"the top-left corner", 0, 1, 1, 1, {"a"}},
        {"reaching outside gives 0", -1, 1, 3, 2, {"000", "0ab"}},
        {"all of it", 0, 0, 3, 2, {"abc", "def"}},
    };
    for (const CropRow& row : crops) {
        SCOPED_TRACE(row.name);
        vPixmap source = sheet(original);
        vPixmap out;
        ASSERT_TRUE(out.crop(row.x, row.y, row.w, row.h, &source));
        EXPECT_EQ(picture(out, kLetters), row.expected);
        // Cropping in place overwrites the source, so it has to come after the crop into another
        // pixmap.
        ASSERT_TRUE(source.crop(row.x, row.y, row.w, row.h));
        EXPECT_EQ(picture(source, kLetters), row.expected) << "in place";
    }
    vPixmap kept = sheet(original);
    EXPECT_FALSE(kept.crop(0, 0, 0, 1));
    EXPECT_EQ(picture(kept, kLetters), original) << "keeps its picture";

    struct TurnRow {
        int degrees;
        Rows expected;
    };
    // Angles are cut down to a whole quarter turn, not rounded to the nearest: 359 counts as 270
    // and 45 as no turn, while -90 wraps round to 270. A quarter turn swaps the sides, 3 x 2 to 2
    // x 3.
    const TurnRow turns[] = {
        {90, {"cf", "be", "ad"}},  // counter-clockwise: the top-right corner to the top-left
        {270, {"da", "eb", "fc"}}, // clockwise: the top-left corner to the top-right
        {-90, {"da", "eb", "fc"}},
        {359, {"da", "eb", "fc"}},
        {180, {"fed", "cba"}},
        {45, {"abc", "def"}},
    };
    for (const TurnRow& row : turns) {
        SCOPED_TRACE(row.degrees);
        vPixmap source = sheet(original);
        vPixmap out;
        ASSERT_TRUE(out.rotate(row.degrees, &source));
        EXPECT_EQ(picture(out, kLetters), row.expected);
        ASSERT_TRUE(source.rotate(row.degrees));
        EXPECT_EQ(picture(source, kLetters), row.expected) << "in place";
    }
    EXPECT_FALSE(vPixmap().rotate(90));
}

TEST(VPixmap, MaskRegionCoversEveryOtherColourUpsideDown)
{
    vPixmap p = sheet({"aab", "bab"});
    const vwin::vRegion mask = p.maskColor(0xFF000000u | 'a');
    ASSERT_NE(static_cast<HRGN>(mask), nullptr);
    // Region row 0 is memory row 0, the picture's bottom row "bab".
    EXPECT_TRUE(mask.ptIn(0, 0));
    EXPECT_FALSE(mask.ptIn(1, 0));
    EXPECT_TRUE(mask.ptIn(2, 0));
    EXPECT_FALSE(mask.ptIn(0, 1));
    EXPECT_TRUE(mask.ptIn(2, 1));
    int x, y, w, h;
    // The box spans the whole picture although single pixels such as (0, 1) are left out of the
    // region.
    mask.get(x, y, w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);

    vPixmap plain(2, 2);
    plain.fill(0x00FF0000);
    // When every pixel has the given colour, the handle is null, so a caller gets no region
    // instead of an empty one.
    EXPECT_EQ(static_cast<HRGN>(plain.maskColor(0x00FF0000)), nullptr);
    EXPECT_NE(static_cast<HRGN>(plain.maskColor(0xFFFF0000)), nullptr) << "alpha counts";
}
