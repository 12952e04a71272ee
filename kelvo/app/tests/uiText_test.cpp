/*
 * Checks how text objects and panels turn an image or a colour into pixels. The fixture starts
 * GDI+, writes a small picture of 40 x 20 pixels and lays out one object at a time under a parent
 * of 500 x 300. The tests then compare the prepared picture's size with the object's box, or paint
 * the panel onto a prepared surface and sample points on it. GDI+ has to be running before an
 * object loads its image.
 */
#include "kelvo/app/uiText.h"

#include "framework/win/app.h"
#include "framework/win/vPixmap.h"
#include "kelvo/app/tests/bmpFile.h"
#include "kelvo/app/tests/pixels.h"
#include "kelvo/app/tests/probe.h"
#include "kelvo/app/uiPanel.h"
#include "kelvo/app/uiUpdate.h"
#include "platform/gdi/gdiplus.h"

#include <gtest/gtest.h>

#include <memory>

using vtest::Probe;

namespace {

// Pictures load and scale through GDI+, which the program starts before anything else.
class Pictures : public testing::Test {
protected:
    // The token goes into the framework's global variable, which TearDown hands back to GDI+ and
    // clears. The file's 2:1 proportions are what the aspect rows depend on.
    void SetUp() override
    {
        GdiplusStartupInput input;
        ASSERT_EQ(GdiplusStartup(&vwin::gdiplusToken, &input, nullptr), Ok);
        ASSERT_TRUE(vtest::writeBmp("wide.bmp", 40, 20, 0xC02020));
    }
    void TearDown() override
    {
        GdiplusShutdown(vwin::gdiplusToken);
        vwin::gdiplusToken = 0;
    }

    // A parent of 500 x 300 pixels with the object laid out in it.
    template <typename T>
    T* laidOut(const char16_t* attributes)
    {
        // Replacing the parent deletes the previous tree, so the pointer returned by an earlier
        // call is no longer valid. The new object belongs to this parent.
        parent = std::make_unique<Probe>(nullptr, u"width=\"500\" height=\"300\"");
        auto* object = new T(parent.get(), attributes);
        parent->update(uiUpdate(u"completed"));
        return object;
    }

    // A picture without pixels counts as 0 wide, so a failed load appears as a wrong size and its
    // header is not read.
    static int pictureWidth(const vwin::vPixmap& p) { return p.pixels() ? p.bitmapInfo().bmiHeader.biWidth : 0; }
    static int pictureHeight(const vwin::vPixmap& p) { return p.pixels() ? p.bitmapInfo().bmiHeader.biHeight : 0; }

    std::unique_ptr<Probe> parent;
};

} // namespace

TEST_F(Pictures, TextWithoutHeightOrWidthKeepsTheImagesAspect)
{
    struct Row {
        const char* name;
        const char16_t* attributes;
        int width;
        int height;
    };
    // A box covers one pixel more than its fraction: 0.2 * 500 gives 101 and 0.2 * 300 gives 61. A
    // zero side follows from the image's 40:20, so 101 wide gives 50 high and 61 high gives 122
    // wide. With both sides given the image is stretched to 101 x 61. Without an image there is no
    // aspect to follow, and a zero height leaves the one extra pixel.
    const Row rows[] = {
        {"no height", u"img=\"wide.bmp\" width=\"0.2\" height=\"0\"", 101, 50},
        {"no width", u"img=\"wide.bmp\" width=\"0\" height=\"0.2\"", 122, 61},
        {"both", u"img=\"wide.bmp\" width=\"0.2\" height=\"0.2\"", 101, 61},
        {"no image: the colour at the box's size", u"img=\"none.bmp\" color=\"0x00FF00\" width=\"0.2\" height=\"0\"", 101, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uiText* text = laidOut<uiText>(row.attributes);
        EXPECT_EQ(pictureWidth(text->picture()), row.width);
        EXPECT_EQ(pictureHeight(text->picture()), row.height);
        // The box itself takes on the size found from the image, not just the picture in it.
        EXPECT_EQ(text->right - text->left, row.width);
        EXPECT_EQ(text->bottom - text->top, row.height);
    }
}

TEST_F(Pictures, PanelBackgroundIsTheImageElseTheColourElseNothing)
{
    struct Row {
        const char* name;
        const char16_t* attributes;
        uint32_t shown; // 0xFF00FF: nothing of its own
    };
    const Row rows[] = {
        {"image", u"img=\"wide.bmp\" color=\"0x00FF00\" width=\"0.5\" height=\"0.5\"", 0xC02020},
        {"colour", u"color=\"0x00FF00\" width=\"0.5\" height=\"0.5\"", 0x00FF00},
        {"image that cannot be loaded", u"img=\"none.bmp\" color=\"0x00FF00\" width=\"0.5\" height=\"0.5\"", 0x00FF00},
        {"neither", u"width=\"0.5\" height=\"0.5\"", 0xFF00FF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uiPanel* panel = laidOut<uiPanel>(row.attributes);
        // The child is added after laidOut has done its update, so a second update is needed to
        // give it a place. It fills the lower right quarter of the panel, from about (125, 75) to
        // (250, 150).
        new uiPanel(panel, u"x=\"0.5\" y=\"0.5\" width=\"0.5\" height=\"0.5\" color=\"0x0000FF\"");
        parent->update(uiUpdate(u"completed"));
        vwin::vPixmap surface(500, 300);
        // Magenta occurs in no picture or colour used here, so a pixel that still has it was not
        // painted.
        surface.fill(0xFF00FF);
        panel->paint(surface);
        // The panel ends near (250, 150): (50, 50) lies in the panel but outside the child, (200,
        // 100) in the child, and (300, 200) outside both.
        EXPECT_EQ(vtest::rgbAt(surface, 50, 50), row.shown);
        EXPECT_EQ(vtest::rgbAt(surface, 200, 100), 0x0000FFu) << "its children on top";
        EXPECT_EQ(vtest::rgbAt(surface, 300, 200), 0xFF00FFu) << "nothing outside its box";
    }
}
