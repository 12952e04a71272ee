/*
 * Checks how an element button turns its in and out frames, its name, its current state and its
 * review mark into texts and pixels. The time texts are tested first as plain functions of a frame
 * and a frame rate. The other tests drive buttons of the ElementList fixture and then read their
 * getters or look at single pixels of the picture that face() captures. A fresh list has no
 * current element, so a button keeps its plain look until a test selects or marks it.
 */
#include "brisco/elem_button.h"

#include "brisco/tests/elementList.h"
#include "framework/win/vColor.h"

#include <gtest/gtest.h>

namespace {

using btest::ElementList;

// Whether anything but the plain base colour shows in the box.
bool drawn(const platform::Pixels& p, int x0, int x1, int y0, int y1)
{
    // The right and lower bounds are exclusive. Only the plain base colour counts as empty, so the
    // check suits a button that is neither current nor marked.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.at(x, y) != elem_button::kBase)
                return true;
    return false;
}

TEST(ElementTimes, MinutesSecondsAndTenthsAtTheFrameRate)
{
    // Tenths are cut off, not rounded: frame 24 at 25 a second is 9.6 tenths and shows 9; frame 28
    // leaves 3 frames after its first second, 1.2 tenths, and shows 1. Minutes run on past 59.
    struct Row {
        const char* name;
        int64_t frame;
        int fps;
        const char16_t* text;
    } rows[] = {
        {"start", 0, 25, u"0:00,0"},
        {"last frame of a second", 24, 25, u"0:00,9"},
        {"a tenth is two and a half frames", 28, 25, u"0:01,1"},
        {"beyond a minute", 61 * 25 + 12, 25, u"1:01,4"},
        {"an hour", 3600 * 25, 25, u"60:00,0"},
        {"thirty a second", 45, 30, u"0:01,5"},
        {"unset", -1, 25, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(elem_button::timeText(row.frame, row.fps), row.text);
    }
}

TEST(ElementTimes, StripTextsPadTheMinutes)
{
    // 1512 is 60 * 25 + 12, and 12 frames are 4.8 tenths, cut to 4.
    EXPECT_EQ(elem_combo::positionTextOf(1512, 25), u"   1:00,4 ");
    EXPECT_EQ(elem_combo::pointerTextOf(1512, 25), u" 1:00,4 ");
    EXPECT_EQ(elem_combo::positionTextOf(0, 25), u"   0:00,0 ");
}

TEST_F(ElementList, ButtonsShowTheirTimesAndFollowTheFrameRate)
{
    setPoints(4, 250, 1512);
    EXPECT_EQ(button(4).inText(), u"0:10,0");
    EXPECT_EQ(button(4).outText(), u"1:00,4");
    // The frames stay and only their texts change: 250 / 30 is 8.33 seconds and 1512 / 30 is 50.4.
    list->setFrameRate(30);
    EXPECT_EQ(button(4).inText(), u"0:08,3");
    EXPECT_EQ(button(4).outText(), u"0:50,4");
    button(4).setIn(-7);
    EXPECT_EQ(button(4).in(), -1) << "every negative frame is the unset point";
    EXPECT_EQ(button(4).inText(), u"");
}

// The face of a 256 x 29 button: a two-pixel frame in the panel's black, then either a frame in
// the light shade around the base colour or, for the current element, the lighter shade all over.
TEST_F(ElementList, FacesBySelectionAndReviewMark)
{
    const vwin::vColor plain(elem_button::kBase);
    const vwin::vColor review(elem_button::kReviewBase);
    struct Row {
        const char* name;
        bool selected;
        bool review;
        uint32_t ring;   // the third ring from the edge
        uint32_t inside; // a spot inside, clear of every text
    } rows[] = {
        {"plain", false, false, plain.light(130), elem_button::kBase},
        {"current", true, false, plain.light(175), plain.light(175)},
        {"under review", false, true, review.light(130), elem_button::kReviewBase},
        {"current under review", true, true, review.light(175), review.light(175)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one button, so each sets both properties again; select(0) leaves no
        // element current.
        list->select(row.selected ? 6 : 0);
        button(6).setReview(row.review);
        const std::optional<platform::Pixels> p = face(6);
        ASSERT_TRUE(p);
        ASSERT_EQ(p->width, 256);
        EXPECT_EQ(p->at(0, 0), 0x000000u);
        EXPECT_EQ(p->at(1, 10), 0x000000u);
        EXPECT_EQ(p->at(p->width - 2, p->height - 2), 0x000000u);
        EXPECT_EQ(p->at(2, 10), row.ring);
        EXPECT_EQ(p->at(p->width - 3, 10), row.ring);
        EXPECT_EQ(p->at(4, 4), row.inside);
        EXPECT_EQ(p->at(p->width / 2, 4), row.inside);
    }
}

TEST_F(ElementList, ReviewMarkActsOnlyOnAChange)
{
    button(7).setReview(true);
    EXPECT_EQ(button(7).base(), elem_button::kReviewBase);
    // A recording restarts with the plain colour while the mark itself stays set...
    list->prepareRecording();
    EXPECT_EQ(button(7).base(), elem_button::kBase);
    EXPECT_TRUE(button(7).review());
    // ...so the same mark again changes nothing, and only clearing it does.
    button(7).setReview(true);
    EXPECT_EQ(button(7).base(), elem_button::kBase);
    button(7).setReview(false);
    button(7).setReview(true);
    EXPECT_EQ(button(7).base(), elem_button::kReviewBase);
}

TEST_F(ElementList, NamesAndTimesAreDrawnInTheirBoxes)
{
    setPoints(2, 0, 1512);
    button(2).setName(u"3Lz+3T");
    const std::optional<platform::Pixels> p = face(2);
    ASSERT_TRUE(p);
    const int w = p->width;
    const int h = p->height;
    // The boxes begin 3 pixels in, past the black frame and the light ring, which would otherwise
    // count as drawn.
    EXPECT_TRUE(drawn(*p, 3, 22, 3, h - 3)) << "number at the left";
    EXPECT_TRUE(drawn(*p, 95, 125, 3, h - 3)) << "name in the middle";
    EXPECT_TRUE(drawn(*p, w - 30, w - 4, 3, h / 2)) << "in time at the right";
    EXPECT_TRUE(drawn(*p, w - 30, w - 4, h / 2, h - 3)) << "out time below it";

    button(2).setName(u"");
    button(2).setIn(-1);
    const std::optional<platform::Pixels> bare = face(2);
    ASSERT_TRUE(bare);
    // The out time is still drawn after the name and the in time have gone: an unset in point
    // doesn't hide it.
    EXPECT_FALSE(drawn(*bare, 95, 125, 3, h - 3));
    EXPECT_FALSE(drawn(*bare, w - 30, w - 4, 3, h / 2));
    EXPECT_TRUE(drawn(*bare, w - 30, w - 4, h / 2, h - 3));
}

} // namespace
