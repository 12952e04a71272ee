/*
 * Drives a scrolled view through a real window and checks its position, bars, drawing and input.
 * Each test first calls make() for a fresh view, then gives it a content size and in most cases
 * updates the bars before it scrolls. Expected positions are worked out from the client height
 * measured at run time, not from the height asked for. Input takes the platform's inbound path or
 * is sent as a window message, and drawing is judged by captured pixels or by a count of paints.
 */
#include "framework/extras/vView.h"

#include "framework/extras/tests/widgetInput.h"
#include "framework/win/vMouseEvent.h"
#include "framework/win/vPainter.h"
#include "platform/user/capture.h"
#include "platform/user/scrollBars.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// These values are both painted and compared with captured pixels, so painter and capture must
// agree on the colour layout.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

// A view over bands of 100 pixels, red and blue by turns, that notes the content points of the
// presses it gets.
class Bands : public vwin::vView {
public:
    explicit Bands(vwin::vWidget* parent) : vView(parent, vwin::widgetFlag::visible) {}
    void drawContents(vwin::vPainter& p) override
    {
        ++draws;
        // Bands are laid out from content y 0 whatever the scroll position, leaving the shift to
        // the view. The band at 0 is red, 100 gives 1 % 2 and is blue, 200 is red again.
        for (int top = 0; top < contentsHeight(); top += 100)
            p.fillRect(vwin::vRect(0, top, contentsWidth(), 100), (top / 100) % 2 ? kBlue : kRed);
    }
    void contentsMouseEvent(vwin::vMouseEvent& e) override
    {
        if (e.action() == vwin::vMouseEvent::actionPress)
            presses.push_back(POINT{e.x(), e.y()});
    }
    int draws = 0;
    std::vector<POINT> presses;
};

// A frameless top-level window at (50, 50) holding a view of the size asked.
struct View : testing::Test {
    void make(int w, int h)
    {
        SetWindowPos(frame.winId(), nullptr, 50, 50, 600, 600, SWP_NOZORDER);
        // On a second make() in one test the new view is built before the old one is deleted, so
        // for a moment the frame has two.
        view = std::make_unique<Bands>(&frame);
        view->setGeometry(0, 0, w, h);
        vtest::pump();
    }
    int clientHeight() const { return view->clientRect().height(); }
    // Declared before the view, so it is destroyed after it and the view never outlives its
    // parent.
    vwin::vWidget frame{nullptr, nullptr, vwin::widgetFlag::visible};
    std::unique_ptr<Bands> view;
};

} // namespace

TEST_F(View, ScrollingStopsAtTheContentsEnd)
{
    make(300, 400);
    view->resizeContents(200, 1000, true);
    view->updateScrollBars();
    // Read after updateScrollBars(), since a bar that appears can take room from the client area.
    const int client = clientHeight();

    view->scrollTo(50, 0);
    EXPECT_EQ(view->contentsX(), 0) << "the content is narrower than the client area";
    view->scrollTo(0, 900);
    EXPECT_EQ(view->contentsY(), 1000 - client);
    // The origin is the negated position: at content y 600 it is -600.
    EXPECT_EQ(view->origin.y, client - 1000);
    EXPECT_EQ(view->contentsHeight(), 1000) << "the size stays while the origin moves";
    EXPECT_EQ(view->scrollPos(1), 1000 - client) << "the bar follows";
    view->scrollTo(-5, -5);
    EXPECT_EQ(view->contentsY(), 0);
}

TEST_F(View, ClicksArriveInContentCoordinates)
{
    make(300, 400);
    view->resizeContents(200, 1000, true);
    view->updateScrollBars();
    // 900 lies past the end and is cut back, so the expected point below uses the position
    // reached, not the one asked for.
    view->scrollTo(0, 900);
    const POINT p = vtest::onScreen(view->winId(), 10, 10);
    vtest::click(p);
    // Stops the test here on a wrong count, because the next lines index the first press.
    ASSERT_EQ(view->presses.size(), 1u);
    EXPECT_EQ(view->presses[0].x, 10);
    EXPECT_EQ(view->presses[0].y, 10 + view->contentsY());
}

TEST_F(View, ContentIsDrawnWhereItIsScrolledTo)
{
    make(300, 400);
    view->resizeContents(200, 1000, true);
    view->updateScrollBars();
    view->scrollTo(0, 150);
    vtest::pump();
    std::optional<platform::Pixels> p = platform::captureWindow(view->winId());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(10, 10), kBlue) << "content y 160 lies in the second band";
    EXPECT_EQ(p->at(10, 60), kRed) << "content y 210 lies in the third";

    // Where no content is, the background shows.
    view->setEraseColor(0x00FF00);
    view->setEraseMode(256);
    view->invalidate();
    vtest::pump();
    p = platform::captureWindow(view->winId());
    // x 250 is beyond the 200 pixels of content but still within the 300 of the view.
    EXPECT_EQ(p->at(250, 10), 0x00FF00u) << "right of the content";
    EXPECT_EQ(p->at(10, 10), kBlue);
}

TEST_F(View, ScrollingToWhereItIsDrawsNothing)
{
    make(300, 400);
    view->resizeContents(200, 1000, true);
    view->updateScrollBars();
    view->scrollTo(0, 100);
    vtest::pump();
    // Taken after pumping, so that a paint still queued from the first scroll is not counted
    // against the second.
    const int draws = view->draws;
    view->scrollTo(0, 100);
    vtest::pump();
    EXPECT_EQ(view->draws, draws);
    view->scrollTo(0, 120);
    // No pump comes before this check: the paint has to happen inside scrollTo() itself.
    EXPECT_GT(view->draws, draws) << "a move repaints at once";
}

TEST_F(View, WheelScrollsByATwentiethOfTheClient)
{
    struct Row {
        const char* name;
        int height;
    };
    const Row rows[] = {{"tall", 400}, {"low", 20}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        make(300, row.height);
        view->resizeContents(100, 3000, true);
        view->updateScrollBars();
        const int client = clientHeight();
        // A client 400 high gives a step of 20; one 20 high gives 1, which is raised to 2. A notch
        // moves two steps, so 40 and 4.
        const int step = client / 20 > 1 ? client / 20 : 2;
        // The view has the focus as well as the pointer over it, so the wheel reaches it whichever
        // of the two decides.
        view->setFocus();
        const POINT p = vtest::onScreen(view->winId(), 5, 5);
        platform::inbound::mouseWheel(p.x, p.y, -120);
        vtest::pump();
        EXPECT_EQ(view->contentsY(), 2 * step) << "one notch towards the user";
        platform::inbound::mouseWheel(p.x, p.y, 120);
        vtest::pump();
        EXPECT_EQ(view->contentsY(), 0);
    }
}

TEST_F(View, ContentSizeAndBars)
{
    make(300, 400);
    view->resizeContents(250, 100, false);
    view->resizeContents(-1, 300, false);
    EXPECT_EQ(view->contentsWidth(), 250) << "a negative width keeps the width";
    EXPECT_EQ(view->contentsHeight(), 300);
    // The pixmap must follow both resizes, including the width that was kept by passing -1.
    EXPECT_EQ(view->contentsPixmap.width(), 250);
    EXPECT_EQ(view->contentsPixmap.height(), 300);

    view->resizeContents(-1, -1, true);
    EXPECT_EQ(view->contentsWidth(), view->clientRect().width()) << "adjusting takes the client width";

    view->resizeContents(100, 2000, true);
    view->updateScrollBars();
    EXPECT_TRUE(view->style() & WS_VSCROLL);
    EXPECT_FALSE(view->style() & WS_HSCROLL) << "the content fits across";
    int range = 0;
    int page = 0;
    view->scrollPos(1, &range, &page);
    EXPECT_EQ(range, 2000);
    EXPECT_EQ(page, clientHeight());

    view->setVerticalBarEnabled(false);
    // The style is read straight after the setter, with no updateScrollBars() between, so the
    // setter has to refresh the bars itself.
    EXPECT_FALSE(view->style() & WS_VSCROLL) << "a bar switched off never shows";
    view->setVerticalBarEnabled(true);
    view->setFitHeight(true);
    EXPECT_FALSE(view->style() & WS_VSCROLL);
    EXPECT_EQ(view->contentsHeight(), clientHeight()) << "a fitted axis takes the client size";
}

TEST_F(View, ABarDragScrollsTheContent)
{
    make(300, 400);
    view->resizeContents(100, 2000, true);
    view->updateScrollBars();
    // The low word carries the scroll code and the high word the position. SendMessageW returns
    // once the message is handled, so no pump is needed.
    SendMessageW(view->winId(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 500), 0);
    EXPECT_EQ(view->contentsY(), 500);
    EXPECT_EQ(view->contentsHeight(), 2000);
    SendMessageW(view->winId(), WM_VSCROLL, SB_LINEDOWN, 0);
    // A line is a single pixel here.
    EXPECT_EQ(view->contentsY(), 501);
}

TEST_F(View, ShrinkingTheClientBackAtTheEndPullsThePositionBack)
{
    make(300, 400);
    view->resizeContents(100, 1000, true);
    view->updateScrollBars();
    view->scrollTo(0, 1000);
    const int before = view->contentsY();
    // The client grows, so the furthest position drops: with clients 400 and 500 high it goes from
    // 600 to 500, and the view must follow or it would show space below the content.
    view->setGeometry(0, 0, 300, 500);
    vtest::pump();
    EXPECT_EQ(view->contentsY(), 1000 - clientHeight());
    EXPECT_LT(view->contentsY(), before);
}
