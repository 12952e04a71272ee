/*
 * Checks a text label by the pixels it leaves on the screen and by what it emits. A scene builds a
 * white parent window with the label inside; the drawing tests let both paint, capture the parent
 * and measure the box of everything that is not white. The mouse test injects button events at
 * screen coordinates, then looks at a connected listener and at what the parent recorded. Since
 * glyph sizes depend on the font, the checks use margins and comparisons between scenes instead of
 * exact sizes.
 */
#include "framework/win/vLabel.h"

#include "framework/win/tests/recordingWidget.h"
#include "platform/user/capture.h"
#include "platform/user/inbound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using vtest::RecordingWidget;
using vwin::vLabel;
using vwin::vRect;
using Journal = std::vector<std::string>;
using platform::inbound::MouseButton;
using platform::inbound::Press;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// A white top-level window at (100, 100), 300 x 200, holding a label at (20, 10) of the size
// given.
struct LabelScene {
    LabelScene(const char16_t* text, int flags, int width = 200, int height = 60)
        : parent("P", journal, nullptr, {100, 100, 400, 300})
    {
        // ink() takes whatever is not white as text, so another background would count as ink
        // everywhere.
        parent.setEraseColor(kWhite);
        label = std::make_unique<vLabel>(&parent, text, flags);
        label->setTotalGeometry(20, 10, width, height);
        this->width = width;
        this->height = height;
    }
    // The bounding box of the text's ink in the label's client coordinates, in the rows from
    // `from` to `to`; empty without ink.
    vRect ink(int from = 0, int to = -1)
    {
        if (to < 0)
            to = height;
        parent.update();
        vtest::pumpWidgets();
        std::optional<platform::Pixels> p = platform::captureWindow(parent.winId());
        // The box starts inside out: if no pixel is found, right stays 0, below left, and the
        // result is empty.
        int left = width, top = height, right = 0, bottom = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < width; ++x)
                if (p->at(20 + x, 10 + y) != kWhite) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    // Right and bottom lie one past the last ink: a lone pixel at (3, 4) gives 3,
                    // 4, 4, 5, a width of 1.
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
        return right > left ? vRect(RECT{left, top, right, bottom}) : vRect();
    }
    // The journal comes before the parent, which is given it when constructed, and the label after
    // both, so that it is destroyed before its parent window.
    Journal journal;
    RecordingWidget parent;
    std::unique_ptr<vLabel> label;
    int width;
    int height;
};

struct Listener {
    void clicked(int argument)
    {
        ++count;
        last = argument;
    }
    int count = 0;
    // Starts at -1 so that a delivered argument of 0 can be told from none.
    int last = -1;
};

} // namespace

TEST(Label, ShowsTheWindowTextUntilItGetsItsOwn)
{
    LabelScene s(u"Start", 0);
    const vRect start = s.ink();
    EXPECT_FALSE(start.empty());
    EXPECT_LE(start.left, 3) << "left and top, from (1, 1)";
    EXPECT_LE(start.top, 3);
    s.label->setText(u"Start again");
    EXPECT_GT(s.ink().width(), start.width());
    s.label->setText(u"");
    EXPECT_TRUE(s.ink().empty()) << "an own empty text shows nothing";
}

TEST(Label, AlignsItsText)
{
    struct Row {
        const char* name;
        int flags;
    };
    const Row rows[] = {{"left and top", 0}, {"centred both ways", 5}, {"right and bottom", 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LabelScene s(u"Mid", row.flags);
        const vRect box = s.ink();
        ASSERT_FALSE(box.empty());
        // The text's rectangle runs from (1, 1) to the client size.
        const int left = box.left - 1;
        const int right = s.width - box.right;
        const int top = box.top - 1;
        const int bottom = s.height - box.bottom;
        switch (row.flags) {
        case 0:
            EXPECT_LT(left, 3);
            EXPECT_LT(top, 6);
            EXPECT_GT(right, 100);
            break;
        case 5:
            EXPECT_LE(std::abs(left - right), 3);
            EXPECT_LE(std::abs(top - bottom), 6);
            break;
        default:
            EXPECT_LT(right, 3);
            EXPECT_LT(bottom, 6);
            EXPECT_GT(left, 100);
            break;
        }
    }
}

TEST(Label, WrapsAtWordsWithinItsWidth)
{
    LabelScene oneLine(u"Free skating", 0, 280, 120);
    const int line = oneLine.ink().height();
    ASSERT_GT(line, 0);
    LabelScene narrow(u"Free skating of the senior ladies", 0, 60, 120);
    const vRect wrapped = narrow.ink();
    ASSERT_FALSE(wrapped.empty());
    EXPECT_LE(wrapped.right, 60);
    EXPECT_GE(wrapped.height(), 3 * line) << "a word or two a line";
    // Each line is aligned on its own: the last, short one ends at the right edge too.
    LabelScene right(u"Free skating of the senior ladies", 2, 60, 120);
    const vRect all = right.ink();
    // A strip half a line high at the bottom of the block catches ink of the last line alone.
    const vRect last = right.ink(all.bottom - line / 2, all.bottom);
    EXPECT_GE(last.right, 56);
    EXPECT_GT(last.left, all.left + 5);
}

TEST(Label, LeftPressEmitsClickedAndGoesNoFurther)
{
    LabelScene s(u"Start", 0);
    Listener listener;
    ASSERT_TRUE(s.label->connect(u"clicked", &listener, nullptr, &Listener::clicked));
    vtest::pumpWidgets();
    // Cleared after pumping, so that mouse records from setting up the windows are dropped and
    // only the presses below count.
    s.parent.mice.clear();
    auto press = [](MouseButton b) {
        // With the window at (100, 100) and the label at (20, 10) in it, this is (30, 20) in the
        // label.
        platform::inbound::mouseButton(150, 130, b, Press::Down);
        platform::inbound::mouseButton(150, 130, b, Press::Up);
        vtest::pumpWidgets();
    };
    press(MouseButton::Left);
    EXPECT_EQ(listener.count, 1) << "the press, not the release";
    EXPECT_EQ(listener.last, 0);
    press(MouseButton::Right);
    EXPECT_EQ(listener.count, 1);
    EXPECT_TRUE(s.parent.mice.empty()) << "the label keeps its mouse input";
}

TEST(Label, CopySharesTheWindowWithoutDestroyingIt)
{
    LabelScene s(u"Start", 0);
    s.label->setText(u"Own", 0xFF0000);
    {
        // The inner scope ends the copy before the window is checked.
        vLabel copy(*s.label);
        EXPECT_EQ(copy.winId(), s.label->winId());
    }
    EXPECT_TRUE(s.label->isValid()) << "only the original destroys the window";
    EXPECT_FALSE(s.ink().empty());
}
