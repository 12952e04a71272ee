/*
 * Fixes which parts of a layer each way of transferring it carries over. A layer is a pixmap and
 * its own name in one, with a position, a visibility flag, a text and a font. copy and take leave
 * the target's name alone, while assignment replaces it. copy and assignment give the target
 * pixels of its own, take empties the source, and copy construction shares the pixels.
 */
#include "framework/win/vPixmapLayer.h"

#include <gtest/gtest.h>

using vwin::vPixmapLayer;

TEST(VPixmapLayer, DefaultIsAnEmptyVisibleLayerAtTheOrigin)
{
    vPixmapLayer layer;
    EXPECT_FALSE(layer.initialized());
    EXPECT_TRUE(layer.isVisible());
    EXPECT_EQ(layer.x(), 0);
    EXPECT_EQ(layer.y(), 0);
    EXPECT_EQ(layer.color(), 0u);
    EXPECT_EQ(layer.len(), 0u);
    EXPECT_EQ(layer.text().len(), 0u);
    EXPECT_FALSE(layer.font().initialized());
}

TEST(VPixmapLayer, KeepsItsPixmapPositionTextAndFont)
{
    vPixmapLayer layer(u"score", 4, 3, 10, 20);
    ASSERT_TRUE(layer.initialized());
    EXPECT_EQ(layer.width(), 4);
    EXPECT_EQ(layer.height(), 3);
    EXPECT_TRUE(layer.equal(u"score"));
    EXPECT_EQ(layer.x(), 10);
    EXPECT_EQ(layer.y(), 20);
    layer.text() = u"6.50";
    ASSERT_TRUE(layer.font().create(u"Arial", 20, 70, 1, 100, 0));
    layer.fill(0xFF112233);
    EXPECT_EQ(layer.getColor(3, 2), 0xFF112233u);
    EXPECT_TRUE(layer.text().equal(u"6.50"));
    EXPECT_TRUE(layer.font().face.equal(u"Arial"));
}

TEST(VPixmapLayer, CopyTakesEverythingButTheNameAndMakesItsOwnFont)
{
    vPixmapLayer from(u"from", 2, 2, 5, 6);
    from.fill(0xFF445566);
    from.setVisible(false);
    from.text() = u"text";
    from.font().create(u"Arial", 18, 50, 2, 100, 0);
    // copy makes the new font from a whole-number size, so 18.9 arrives as 18.
    from.font().height = 18.9;

    vPixmapLayer to(u"to", 1, 1);
    ASSERT_TRUE(to.copy(from));
    EXPECT_TRUE(to.equal(u"to")) << "the name stays";
    EXPECT_EQ(to.width(), 2);
    EXPECT_EQ(to.getColor(1, 1), 0xFF445566u);
    EXPECT_NE(to.pixels(), from.pixels());
    EXPECT_EQ(to.x(), 5);
    EXPECT_EQ(to.y(), 6);
    EXPECT_FALSE(to.isVisible());
    EXPECT_TRUE(to.text().equal(u"text"));
    ASSERT_TRUE(to.font().initialized());
    // With two handles, destroying one layer's font leaves the other's usable.
    EXPECT_NE(to.font().get(), from.font().get()) << "a font of its own";
    EXPECT_EQ(to.font().height, 18.0) << "the size truncated";
    EXPECT_EQ(to.font().style, 2);
}

TEST(VPixmapLayer, CopyFromALayerWithoutPixelsStillCopiesTheFields)
{
    // A size of -1 x -1 makes a layer without pixels. Copying it succeeds and takes away the
    // target's own 3 x 3 pixels, whereas take returns false when the source has none.
    vPixmapLayer from(u"from", -1, -1, 7, 8);
    from.setVisible(false);
    from.text() = u"t";
    vPixmapLayer to(u"to", 3, 3);
    ASSERT_TRUE(to.copy(from));
    EXPECT_FALSE(to.initialized());
    EXPECT_EQ(to.x(), 7);
    EXPECT_EQ(to.y(), 8);
    EXPECT_FALSE(to.isVisible());
    EXPECT_TRUE(to.text().equal(u"t"));
}

TEST(VPixmapLayer, TakeMovesOnlyThePixels)
{
    vPixmapLayer from(u"from", 2, 1, 3, 4);
    from.fill(0xFF010203);
    from.text() = u"moved";
    vPixmapLayer to(u"to");
    ASSERT_TRUE(to.take(from));
    EXPECT_EQ(to.getColor(0, 0), 0xFF010203u);
    EXPECT_EQ(to.x(), 3);
    EXPECT_TRUE(to.text().equal(u"moved"));
    EXPECT_TRUE(to.equal(u"to"));
    EXPECT_FALSE(from.initialized());
    EXPECT_EQ(from.x(), 3) << "the other keeps its fields";
    EXPECT_TRUE(from.text().equal(u"moved"));
    EXPECT_FALSE(to.take(from)) << "nothing left to take";
}

TEST(VPixmapLayer, AssignmentCopiesPixelsAndName)
{
    vPixmapLayer from(u"from", 1, 1, 2, 3);
    from.fill(0xFF0A0B0C);
    vPixmapLayer to;
    to = from;
    EXPECT_TRUE(to.equal(u"from"));
    EXPECT_EQ(to.getColor(0, 0), 0xFF0A0B0Cu);
    EXPECT_NE(to.pixels(), from.pixels());
    EXPECT_EQ(to.y(), 3);

    // Both layers point at one buffer, so drawing through one shows in the other; a layer that is
    // to change on its own has to be assigned or copied instead.
    vPixmapLayer shared(from);
    EXPECT_EQ(shared.pixels(), from.pixels()) << "a copy shares the pixels as a pixmap copy does";
    EXPECT_TRUE(shared.equal(u"from"));
}

TEST(VPixmapLayer, DoneResetsThePositionOnly)
{
    vPixmapLayer layer(u"name", 2, 2, 9, 9);
    layer.text() = u"kept";
    // Releases the pixels and puts x and y back to 0, so a layer reused afterwards still carries
    // its old name and text.
    layer.done();
    EXPECT_FALSE(layer.initialized());
    EXPECT_EQ(layer.x(), 0);
    EXPECT_EQ(layer.y(), 0);
    EXPECT_TRUE(layer.equal(u"name"));
    EXPECT_TRUE(layer.text().equal(u"kept"));
}
