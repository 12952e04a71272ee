/*
 * Checks what a vWidget paints behind its contents, how it answers hit tests, and how masks shape
 * its window. Backdrop places a child on a blue parent and reads the child's pixels from a capture
 * of the parent, so see-through backgrounds show what lies below. The erase mode ties the tests
 * together: it decides the pixels, the WS_EX_TRANSPARENT style and the hit test. Pending messages
 * have to be pumped before painting or update regions are examined.
 */
#include "framework/win/vWidget.h"

#include "framework/win/tests/recordingWidget.h"
#include "framework/win/vPainter.h"
#include "framework/win/vPixmap.h"
#include "platform/user/capture.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using vtest::RecordingWidget;
using vwin::vPixmap;
using Journal = std::vector<std::string>;

namespace {

// Colours here are 0xRRGGBB; as a COLORREF the same number would be red.
constexpr uint32_t kBlue = 0x0000FF;

// 20 x 10 opaque pixels, each of its own colour.
uint32_t patternAt(int x, int y)
{
    // The largest values, 19 x 12 = 228 and 9 x 25 = 225, fit a byte, and neighbours differ by at
    // least 12, well beyond the tolerance of near(), so a picture shifted by one pixel is noticed.
    return (static_cast<uint32_t>(x * 12) << 16) | (static_cast<uint32_t>(y * 25) << 8) | 0x33;
}

// The full alpha matters: with it setErasePixmap() picks the plain modes 272 and 273 instead of
// the merged ones.
vPixmap pattern()
{
    vPixmap p(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            p.fillRect(x, y, 1, 1, 0xFF000000u | patternAt(x, y));
    return p;
}

// Its left half red at half alpha, its right half see-through.
vPixmap halfRed()
{
    vPixmap p(20, 10);
    p.fillRect(0, 0, 10, 10, 0x80FF0000u);
    p.fillRect(10, 0, 10, 10, 0x00000000u);
    return p;
}

// Allows each of red, green and blue to be off by 2, since blending may round either way: 0x80007F
// and 0x7F007F match. The top byte is ignored.
bool near(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

// A blue top-level window at (100, 100), 200 x 120, and a child of it at (7, 3), 60 x 40, whose
// background a test sets; the child's pixels are read off the parent's picture.
struct Backdrop {
    Backdrop() : parent("P", journal, nullptr, {100, 100, 300, 220})
    {
        parent.setEraseColor(kBlue);
        child = std::make_unique<RecordingWidget>("W", journal, &parent, RECT{7, 3, 67, 43});
    }
    // The capture is made at the first call and then kept, so a background has to be set before
    // it; later changes would not be seen. The parent is invalidated and the messages pumped
    // first, so that both windows have painted by then.
    uint32_t at(int x, int y)
    {
        if (!shown) {
            parent.invalidate();
            vtest::pumpWidgets();
            shown = platform::captureWindow(parent.winId());
        }
        return shown->at(7 + x, 3 + y);
    }
    // Members are destroyed from the last to the first: the child goes before its parent, and the
    // journal given to both goes after them. The constructor also needs it to exist before the
    // parent.
    Journal journal;
    RecordingWidget parent;
    std::unique_ptr<RecordingWidget> child;
    std::optional<platform::Pixels> shown;
};

} // namespace

TEST(WidgetBackground, EachEraseModePaintsItsBackground)
{
    vPixmap picture = pattern();
    vPixmap merged = halfRed();
    // Alpha 0x80 is 128 of 255: red keeps 255 x 128 / 255 = 128, and blue lets through 255 x 127 /
    // 255 = 127.
    const uint32_t blended = 0x80007F; // half-alpha red over blue
    struct Row {
        const char* name;
        std::function<void(vwin::vWidget&)> set;
        int mode;
        std::function<uint32_t(int, int)> expected; // 0xFFFFFFFF: not checked
    };
    // For the stretched pixmap, 20 x 10 pixels cover 60 x 40, so each becomes a block 3 wide and 4
    // high. Just one inner point of each block is compared, which leaves out the edges where
    // neighbours may mix.
    const Row rows[] = {
        {"button face by default", [](vwin::vWidget&) {}, 15,
         [](int, int) { return vwin::vPainter::sysColor(15); }},
        {"another system colour", [](vwin::vWidget& w) { w.setEraseMode(5); }, 5,
         [](int, int) { return vwin::vPainter::sysColor(5); }},
        {"colour", [](vwin::vWidget& w) { w.setEraseColor(0x123456); }, 256, [](int, int) { return 0x123456u; }},
        {"nothing: the parent shows", [](vwin::vWidget& w) { w.setEraseMode(0); }, 0, [](int, int) { return kBlue; }},
        {"pixmap from the corner", [&](vwin::vWidget& w) { w.setErasePixmap(picture, false); }, 272,
         [](int x, int y) { return x < 20 && y < 10 ? patternAt(x, y) : 0xFFFFFFFFu; }},
        {"pixmap tiled", [&](vwin::vWidget& w) { w.setErasePixmap(picture, true); }, 273,
         [](int x, int y) { return patternAt(x % 20, y % 10); }},
        {"pixmap stretched", [&](vwin::vWidget& w) {
             // Setting the pixmap chooses a mode by itself, here 272, so the stretched mode has to
             // be set after it.
             w.setErasePixmap(picture, false);
             w.setEraseMode(274);
         },
         274, [](int x, int y) { return x % 3 == 1 && y % 4 == 1 ? patternAt(x / 3, y / 4) : 0xFFFFFFFFu; }},
        {"merged by alpha", [&](vwin::vWidget& w) { w.setErasePixmap(merged, false); }, 288,
         [&](int x, int y) { return x < 10 && y < 10 ? blended : kBlue; }},
        {"merged and tiled", [&](vwin::vWidget& w) { w.setErasePixmap(merged, true); }, 289,
         [&](int x, int) { return x % 20 < 10 ? blended : kBlue; }},
        {"see-through everywhere", [](vwin::vWidget& w) { w.setEraseMode(305); }, 305, [](int, int) { return kBlue; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a new pair of windows, because the capture is made once and the default
        // mode needs an untouched child.
        Backdrop b;
        row.set(*b.child);
        EXPECT_EQ(b.child->eraseMode(), row.mode);
        // The modes from 288 up carry the style. Mode 0 shows the parent as well, but without it.
        EXPECT_EQ((b.child->exStyle() & WS_EX_TRANSPARENT) != 0, row.mode >= 288);
        int checked = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                const uint32_t want = row.expected(x, y);
                if (want == 0xFFFFFFFFu)
                    continue;
                ++checked;
                const uint32_t got = b.at(x, y);
                if (!near(got, want)) {
                    ADD_FAILURE() << "at " << x << "," << y << std::hex << " got " << got << " want " << want;
                    // Leaves the inner loop alone, so a wrong background reports one failure for
                    // each line of pixels and not one for each pixel.
                    break;
                }
            }
        }
        // Guards against an expectation that skips every point and would pass without comparing
        // anything.
        EXPECT_GT(checked, 0);
    }
}

TEST(WidgetBackground, OriginAlignsAChildWithItsParentsPicture)
{
    vPixmap picture = pattern();
    for (bool aligned : {false, true}) {
        SCOPED_TRACE(aligned ? "aligned" : "own corner");
        Backdrop b;
        b.parent.setErasePixmap(picture, true);
        b.child->setErasePixmap(picture, true);
        // With the parent as origin the tiles start at its corner, so the child's pixel (0, 0)
        // shows the pattern at (7, 3) and the two pictures join without a seam.
        if (aligned)
            b.child->setOrigin(b.parent.winId());
        for (int y = 0; y < 40; y += 7)
            for (int x = 0; x < 60; x += 5) {
                const uint32_t want = aligned ? patternAt((x + 7) % 20, (y + 3) % 10) : patternAt(x % 20, y % 10);
                ASSERT_EQ(b.at(x, y), want) << x << "," << y;
            }
    }
}

TEST(WidgetBackground, PixmapAlphaDecidesTheMode)
{
    Journal journal;
    RecordingWidget w("W", journal, nullptr, {100, 100, 160, 140});
    vPixmap opaque(4, 4);
    opaque.fill(0xFF102030);
    w.setErasePixmap(opaque, false);
    EXPECT_EQ(w.eraseMode(), 272);
    w.setErasePixmap(opaque, true);
    EXPECT_EQ(w.eraseMode(), 273);
    EXPECT_FALSE(w.exStyle() & WS_EX_TRANSPARENT);
    vPixmap holed(4, 4);
    holed.fill(0xFF102030);
    // One see-through pixel among sixteen is enough to turn the tiled mode 273 into the merged
    // 289.
    holed.fillRect(2, 2, 1, 1, 0x00000000);
    w.setErasePixmap(holed, true);
    EXPECT_EQ(w.eraseMode(), 289);
    EXPECT_TRUE(w.exStyle() & WS_EX_TRANSPARENT);
    EXPECT_TRUE(w.pixmap().isPreMultiplied());
    vPixmap none;
    // An empty pixmap means no background: the mode falls to 0 and the style set by the pixmap
    // before is taken off again.
    w.setErasePixmap(none, false);
    EXPECT_EQ(w.eraseMode(), 0);
    EXPECT_FALSE(w.exStyle() & WS_EX_TRANSPARENT);
}

TEST(WidgetBackground, SeeThroughSpotsAnswerTheHitTest)
{
    Journal journal;
    RecordingWidget w("W", journal, nullptr, {100, 100, 160, 140});
    vPixmap p(10, 4);
    p.fill(0xFF000000);
    // These two pixels mark the limit: alpha up to 16 lets the mouse through, 17 already counts as
    // solid.
    p.fillRect(0, 0, 1, 1, 0x10000000); // alpha 16
    p.fillRect(1, 0, 1, 1, 0x11000000); // alpha 17
    w.setErasePixmap(p, false);
    ASSERT_EQ(w.eraseMode(), 288);
    // Hit tests take screen coordinates; the window starts at (100, 100), so this is pixel (0, 0)
    // of the pixmap.
    EXPECT_EQ(w.hitTest(100, 100), HTTRANSPARENT);
    EXPECT_EQ(w.hitTest(101, 100), HTCLIENT);
    EXPECT_EQ(w.hitTest(105, 102), HTCLIENT);
    EXPECT_EQ(w.hitTest(125, 120), HTTRANSPARENT) << "beyond the pixmap";
    EXPECT_EQ(w.hitTest(500, 500), HTTRANSPARENT) << "outside the window too";
    w.setErasePixmap(p, true);
    EXPECT_EQ(w.hitTest(110, 100), HTTRANSPARENT) << "tiled: the first pixel again";
    // The offset (11, 4) wraps in the 10 x 4 tile to (1, 0), the pixel with alpha 17.
    EXPECT_EQ(w.hitTest(111, 104), HTCLIENT);
    w.setEraseMode(305);
    EXPECT_EQ(w.hitTest(105, 102), HTTRANSPARENT);
    w.setEraseMode(15);
    EXPECT_EQ(w.hitTest(100, 100), HTCLIENT);
    vwin::vWidget unmade(nullptr, nullptr, vwin::widgetFlag::doNotCreate);
    // A widget without a window answers -2, the value of HTERROR.
    EXPECT_EQ(unmade.hitTest(0, 0), -2);
}

TEST(WidgetBackground, SeeThroughChildRedrawsThroughItsParent)
{
    Backdrop b;
    vPixmap merged = halfRed();
    b.child->setErasePixmap(merged, false);
    // Uses up the updates left from creating the windows and setting the pixmap; otherwise the
    // parent's update region would not start out empty.
    vtest::pumpWidgets();
    RECT r;
    ASSERT_FALSE(GetUpdateRect(b.parent.winId(), &r, FALSE));
    // A blended child cannot be drawn over its own old pixels, so the parent below has to repaint
    // first. The 5 x 5 area moves by the child's place (7, 3) and becomes 7, 3 to 12, 8 in the
    // parent.
    b.child->invalidate(0, 0, 5, 5);
    ASSERT_TRUE(GetUpdateRect(b.parent.winId(), &r, FALSE));
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.right, 12);
    EXPECT_EQ(r.bottom, 8);
}

TEST(WidgetBackground, UpdatesOffPaintsNothingUntilOnAgain)
{
    Backdrop b;
    vtest::pumpWidgets();
    // The first paint has been pumped through above, so the counter now counts only what follows.
    b.child->paints = 0;
    b.child->setUpdatesEnabled(false);
    b.child->invalidate();
    vtest::pumpWidgets();
    EXPECT_EQ(b.child->paints, 0);
    RECT r;
    // The request is used up, not kept: an update region left in place would make the system ask
    // for painting again and again.
    EXPECT_FALSE(GetUpdateRect(b.child->winId(), &r, FALSE)) << "nothing left waiting";
    // Turning updates on asks for the repaint by itself; the test does not invalidate again.
    b.child->setUpdatesEnabled(true);
    vtest::pumpWidgets();
    EXPECT_EQ(b.child->paints, 1);
}

TEST(WidgetShape, MaskCutsTheWindowAndMaskClientsKeepsTheChildren)
{
    Journal journal;
    RecordingWidget parent("P", journal, nullptr, {100, 100, 200, 200}, vwin::widgetFlag::visible | vwin::widgetFlag::border);
    RecordingWidget child("C", journal, &parent, {10, 10, 30, 30});
    vwin::vRegion before = parent.mask();
    int x, y, w, h;
    before.get(x, y, w, h);
    EXPECT_EQ(w, parent.width()) << "without a shape: the client size";
    parent.maskClients();
    vwin::vRegion shape = parent.mask();
    EXPECT_TRUE(shape.ptIn(0, 0)) << "the frame stays";
    // A region counts from the window's corner, and the border is 1 wide: the child at 10 to 30 in
    // the client area lies at 11 to 31 here.
    EXPECT_TRUE(shape.ptIn(1 + 15, 1 + 15)) << "the child stays, at its place in the window";
    EXPECT_FALSE(shape.ptIn(1 + 50, 1 + 50)) << "the rest of the client area goes";
    // The point is (50, 50) in the window, which the mask has cut away, so no window is found
    // there; (116, 116) still meets the child.
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), nullptr);
    EXPECT_EQ(WindowFromPoint(POINT{116, 116}), child.winId());
    // A null mask removes the shape, and the same point belongs to the parent again.
    parent.setMask(nullptr);
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), parent.winId());
}
