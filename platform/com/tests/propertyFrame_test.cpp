/*
 * Exercises the modal property frame, whose call does not return until somebody answers it. A User
 * thread is therefore started before the call; it waits for the frame, records what it sees and
 * then answers, and the test thread checks the record once the call is back. The cases are an
 * owned frame closed in five ways, a frame without an owner, and refused calls that must show no
 * frame.
 */
#include "platform/com/propertyFrame.h"

#include "platform/user/inbound.h"
#include "platform/user/input.h"
#include "platform/user/window.h"
#include "tests/support/messageBoxes.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using platform::inbound::Press;

namespace {

// What the frame titled "Camera" showed, read by another thread as a user sees it, which then
// answers it with `answer`.
class User {
public:
    User(HWND owner, std::function<void(HWND)> answer)
        : _thread([this, owner, answer] {
              HWND frame = nullptr;
              // When the wait ends without a frame, `found` stays false and no answer is given, so
              // the tests check `found` before the other fields.
              if (!vtest::waitFor([&] { return (frame = vtest::findMessageBox(u"Camera")) != nullptr; }))
                  return;
              found = true;
              ownerEnabled = owner && IsWindowEnabled(owner);
              ownedBy = GetWindow(frame, GW_OWNER);
              RECT r{};
              GetWindowRect(frame, &r);
              left = r.left;
              top = r.top;
              ok = vtest::messageBoxButton(frame, u"OK");
              cancel = vtest::messageBoxButton(frame, u"Cancel");
              // Answering comes last because it lets the frame close, and the reads above need the
              // window to exist.
              answer(frame);
          })
    {
    }
    // Joining keeps the fields alive for as long as the thread writes them, and ends one row's
    // user before the next row shows its frame.
    ~User() { _thread.join(); }

    std::atomic<bool> found{false};
    // Starts as true so that a value never recorded cannot pass for a disabled owner.
    std::atomic<bool> ownerEnabled{true};
    std::atomic<HWND> ownedBy{nullptr};
    std::atomic<HWND> ok{nullptr};
    std::atomic<HWND> cancel{nullptr};
    std::atomic<int> left{0};
    std::atomic<int> top{0};

private:
    // Declared last: members are initialised in order, so the fields above are ready before the
    // thread starts writing them.
    std::thread _thread;
};

// Names no window, so the Return and Escape rows pass only if the key finds its way to the frame.
void type(UINT vk)
{
    platform::inbound::key(vk, Press::Down);
    platform::inbound::key(vk, Press::Up);
}

// A plain top-level window to own the frame.
class Owner {
public:
    Owner()
    {
        // A class name can be registered only once per process, so the static does it for the
        // first Owner and later ones reuse it.
        static const ATOM registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = u"vtest.frameOwner";
            return RegisterClassExW(&wc);
        }();
        (void)registered;
        // Placed away from the screen's origin, so client and screen coordinates differ and a
        // mix-up of the two would fail the position check.
        hwnd = CreateWindowExW(0, u"vtest.frameOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 90, 400,
                               300, nullptr, nullptr, nullptr, nullptr);
    }
    ~Owner() { DestroyWindow(hwnd); }
    HWND hwnd = nullptr;
};

} // namespace

TEST(PropertyFrame, ShowsOverItsDisabledOwnerUntilAnswered)
{
    struct Row {
        const char* name;
        std::function<void(HWND)> answer;
    };
    const Row rows[] = {
        {"a click on OK", [](HWND frame) { vtest::clickOn(vtest::messageBoxButton(frame, u"OK")); }},
        {"a click on Cancel", [](HWND frame) { vtest::clickOn(vtest::messageBoxButton(frame, u"Cancel")); }},
        {"Return", [](HWND) { type(VK_RETURN); }},
        {"Escape", [](HWND) { type(VK_ESCAPE); }},
        {"the close box", [](HWND frame) { platform::inbound::closeRequested(frame); }},
    };
    Owner owner;
    ASSERT_NE(owner.hwnd, nullptr);
    IUnknown* objects[1] = {nullptr};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        User user(owner.hwnd, row.answer);
        EXPECT_EQ(OleCreatePropertyFrame(owner.hwnd, 40, 30, u"Camera", 1, objects, 0, nullptr, 0, 0, nullptr), S_OK);
        ASSERT_TRUE(user.found);
        EXPECT_NE(user.ok.load(), nullptr);
        EXPECT_NE(user.cancel.load(), nullptr);
        EXPECT_EQ(user.ownedBy.load(), owner.hwnd);
        EXPECT_FALSE(user.ownerEnabled) << "the owner is disabled while the frame shows";
        POINT at{40, 30};
        ClientToScreen(owner.hwnd, &at);
        EXPECT_EQ(user.left, at.x) << "at x, y of the owner's client area";
        EXPECT_EQ(user.top, at.y);
        EXPECT_EQ(vtest::findMessageBox(u"Camera"), nullptr) << "the frame is gone";
        // The next row uses the same owner, so it has to be enabled again by now.
        EXPECT_TRUE(IsWindowEnabled(owner.hwnd));
    }
}

TEST(PropertyFrame, WithoutAnOwnerItStandsAtTheScreensPoint)
{
    User user(nullptr, [](HWND frame) { platform::inbound::closeRequested(frame); });
    // With a count of 0 a null object array is accepted, and without an owner 70, 50 are screen
    // coordinates.
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 70, 50, u"Camera", 0, nullptr, 0, nullptr, 0, 0, nullptr), S_OK);
    ASSERT_TRUE(user.found);
    EXPECT_EQ(user.ownedBy.load(), nullptr);
    EXPECT_EQ(user.left, 70);
    EXPECT_EQ(user.top, 50);
}

TEST(PropertyFrame, PagesAndMissingObjectsShowNothing)
{
    IUnknown* objects[1] = {nullptr};
    const CLSID page = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // A page is refused as not implemented, while a count of 1 with a null array, for pages or for
    // objects, is a pointer error. No User runs here, so a frame that did show would block the
    // test.
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 10, 10, u"Camera", 1, objects, 1, &page, 0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 10, 10, u"Camera", 1, objects, 1, nullptr, 0, 0, nullptr), E_POINTER);
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 10, 10, u"Camera", 1, nullptr, 0, nullptr, 0, 0, nullptr), E_POINTER);
    EXPECT_EQ(vtest::findMessageBox(u"Camera"), nullptr);
}
