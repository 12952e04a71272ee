// The cutter's build of the scroll view: the content lives in a child window of its own.

#include "framework/extras/vView.h"

#include "framework/extras/tests/widgetInput.h"
#include "framework/win/vMouseEvent.h"
#include "framework/win/vPainter.h"
#include "platform/user/capture.h"
#include "platform/user/input.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGreen = 0x00C000;

// Green content whose presses are noted with their content points and buttons.
class Plain : public vwin::vView {
public:
    explicit Plain(vwin::vWidget* parent) : vView(parent, vwin::widgetFlag::visible) {}
    void drawContents(vwin::vPainter& p) override { p.fillRect(vwin::vRect(0, 0, contentsWidth(), contentsHeight()), kGreen); }
    // Notes presses only; releases and moves leave the list alone, so its size is the number of
    // presses delivered.
    void contentsMouseEvent(vwin::vMouseEvent& e) override
    {
        if (e.action() == vwin::vMouseEvent::actionPress)
            presses.push_back({e.x(), e.y(), e.button()});
    }
    struct Press {
        int x;
        int y;
        int button;
    };
    std::vector<Press> presses;
};

// The content is 200 x 1000 in a view of 300 x 400, so it overflows in height only and the tests
// scroll vertically.
struct ViewContents : testing::Test {
    ViewContents()
    {
        SetWindowPos(frame.winId(), nullptr, 50, 50, 600, 600, SWP_NOZORDER);
        view = std::make_unique<Plain>(&frame);
        view->setGeometry(0, 0, 300, 400);
        view->resizeContents(200, 1000, true);
        view->updateScrollBars();
        vtest::pump();
    }
    HWND contents() const { return view->viewport(); }
    // The child's rectangle in the view's client coordinates. MapWindowPoints treats the RECT as
    // two points, hence the count of 2, and a null source window means screen coordinates.
    RECT contentsRect() const
    {
        RECT r{};
        GetWindowRect(contents(), &r);
        MapWindowPoints(nullptr, view->winId(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Declared before the view, which takes it as parent, so the view is destroyed first.
    vwin::vWidget frame{nullptr, nullptr, vwin::widgetFlag::visible};
    std::unique_ptr<Plain> view;
};

} // namespace

TEST_F(ViewContents, AVisibleChildNamedContentsCoversTheContent)
{
    // An assertion, because the remaining checks make sense only if the content has a window of
    // its own.
    ASSERT_NE(contents(), view->winId());
    EXPECT_EQ(GetParent(contents()), view->winId());
    EXPECT_TRUE(IsWindowVisible(contents()));
    char16_t name[32] = {};
    GetWindowTextW(contents(), name, 32);
    EXPECT_EQ(std::u16string(name), u"contents");

    view->scrollTo(0, 300);
    const RECT r = contentsRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, -300) << "the child moves with the scroll position";
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 1000);
    vtest::pump();
    std::optional<platform::Pixels> p = platform::captureWindow(view->winId());
    ASSERT_TRUE(p);
    // With the scroll at 300, this pixel shows content point (10, 310).
    EXPECT_EQ(p->at(10, 10), kGreen) << "the child paints the view's content";
}

TEST_F(ViewContents, LeftPressTakesTheFocusBeforeTheViewGetsIt)
{
    view->scrollTo(0, 100);
    vtest::pump();
    // Parks the focus outside the view, so that a press which takes it can be told from one which
    // does not.
    SetFocus(frame.winId());
    vtest::click(vtest::onScreen(contents(), 20, 130), platform::inbound::MouseButton::Right);
    ASSERT_EQ(view->presses.size(), 1u);
    EXPECT_EQ(view->presses[0].button, 2);
    EXPECT_NE(GetFocus(), contents()) << "a right press leaves the focus where it was";

    // The same spot as the right press, now given from the view's corner: view row 30 plus the
    // scroll of 100 is content row 130.
    vtest::click(vtest::onScreen(view->winId(), 20, 30));
    ASSERT_EQ(view->presses.size(), 2u);
    EXPECT_EQ(view->presses[1].x, 20);
    EXPECT_EQ(view->presses[1].y, 130) << "content coordinates";
    EXPECT_EQ(GetFocus(), contents());
}

TEST_F(ViewContents, WheelOverTheChildScrollsTheView)
{
    SetFocus(contents());
    const POINT p = vtest::onScreen(contents(), 5, 5);
    // A negative delta turns the wheel towards the user, and 120 is one notch. The view starts at
    // the top, so any scrolling down makes contentsY positive.
    platform::inbound::mouseWheel(p.x, p.y, -120);
    vtest::pump();
    EXPECT_GT(view->contentsY(), 0);
}
