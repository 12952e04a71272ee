/*
 * Checks the modal message box: the ways to answer it, its text and size, its hold on the owner,
 * and the requests it ends or refuses. MessageBoxA and MessageBoxW block the calling thread until
 * the box closes, so a test that expects a box to be answered first creates a User, whose thread
 * waits for the box, notes how it looks and then answers it. Leaving the scope joins that thread.
 */
#include "platform/sys/errors.h"
#include "platform/user/capture.h"
#include "platform/user/inbound.h"
#include "platform/user/messageBox.h"
#include "platform/user/tests/testWindow.h"
#include "tests/support/messageBoxes.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using platform::inbound::Press;

namespace {

// Answers the box titled "Question" from another thread, as a user would, once it shows: with
// `answer`, which gets the box. What the box looked like is kept for the test.
class User {
public:
    explicit User(std::function<void(HWND)> answer)
        : _thread([this, answer] {
              HWND box = nullptr;
              // If no box shows in time the thread ends with found still false and without calling
              // answer, which is why the tests check found.
              if (!vtest::waitFor([&] { return (box = vtest::findMessageBox(u"Question")) != nullptr; }))
                  return;
              found = true;
              RECT r{};
              GetClientRect(box, &r);
              width = r.right;
              button = vtest::messageBoxButton(box);
              // Counts pixels whose lowest byte is below 0x40, which text drawn dark on a light
              // box yields. If there is no capture, the count stays 0.
              if (const auto pixels = platform::captureWindow(box))
                  for (uint32_t p : pixels->data)
                      dark += (p & 0xFF) < 0x40 ? 1 : 0;
              // Has to come last: the answer closes the box, and its windows can't be measured
              // after that.
              answer(box);
          })
    {
    }
    // Waits for the answer to finish, so whatever the callback captures by reference must be
    // declared before the User.
    ~User() { _thread.join(); }

    std::atomic<bool> found{false};
    std::atomic<HWND> button{nullptr};
    std::atomic<int> width{0};
    std::atomic<int> dark{0};

private:
    // Declared last so that the atomics above are already set up when the thread starts writing to
    // them.
    std::thread _thread;
};

// Names no window: the keys go wherever the focus is, so Return and Escape work only if the box
// has taken it.
void type(UINT vk)
{
    platform::inbound::key(vk, Press::Down);
    platform::inbound::key(vk, Press::Up);
}

} // namespace

TEST(MessageBox, EveryWayOfAnsweringIsOk)
{
    struct Row {
        const char* name;
        std::function<void(HWND)> answer;
    };
    const Row rows[] = {
        {"a click on OK", [](HWND box) { vtest::clickOn(vtest::messageBoxButton(box)); }},
        {"Return", [](HWND) { type(VK_RETURN); }},
        {"Escape", [](HWND) { type(VK_ESCAPE); }},
        {"the close box", [](HWND box) { platform::inbound::closeRequested(box); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must exist before the call below, which doesn't return until someone answers.
        User user(row.answer);
        EXPECT_EQ(MessageBoxA(nullptr, "Not enough disk space for video replay!", "Question", MB_OK), IDOK);
        EXPECT_TRUE(user.found);
        EXPECT_EQ(vtest::findMessageBox(u"Question"), nullptr) << "the box is gone";
    }
}

TEST(MessageBox, ShowsTheTextAboveAnOkButton)
{
    User user([](HWND box) { vtest::clickOn(vtest::messageBoxButton(box)); });
    ASSERT_EQ(MessageBoxA(nullptr, "Not enough disk space for video replay!", "Question", MB_OK), IDOK);
    ASSERT_TRUE(user.found);
    EXPECT_NE(user.button.load(), nullptr);
    EXPECT_GT(user.width, 100) << "as wide as its text";
    EXPECT_GT(user.dark, 50) << "the text is drawn";
}

// The text is the caption of the box's text window, as typed: 8-bit text byte for character, wide
// text whole.
TEST(MessageBox, KeepsItsTextInAWindowOfItsOwn)
{
    struct Row {
        const char* name;
        std::function<int()> show;
        std::u16string text;
    };
    const Row rows[] = {
        {"8-bit", [] { return MessageBoxA(nullptr, "Caf\xE9 closed", "Question", MB_OK); }, u"Caf\u00E9 closed"},
        {"wide", [] { return MessageBoxW(nullptr, u"\u041A\u0438\u0435\u0432 closed", u"Question", MB_OK); },
         u"\u041A\u0438\u0435\u0432 closed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::u16string seen;
        {
            // The inner scope joins the thread before `seen` is read; it is a plain string written
            // over there.
            User user([&](HWND box) {
                seen = vtest::messageBoxText(box);
                vtest::clickOn(vtest::messageBoxButton(box));
            });
            EXPECT_EQ(row.show(), IDOK);
        }
        EXPECT_EQ(seen, row.text);
    }
}

TEST(MessageBox, TheOwnerIsDisabledWhileTheBoxShows)
{
    vtest::TestWindow owner({100, 100, 300, 300}, WS_VISIBLE);
    // Starts as true, so false at the end shows that the callback ran and found the owner
    // disabled.
    std::atomic<bool> ownerEnabled{true};
    User user([&](HWND box) {
        ownerEnabled = IsWindowEnabled(owner.hwnd()) != FALSE;
        vtest::clickOn(vtest::messageBoxButton(box));
    });
    EXPECT_EQ(MessageBoxA(owner.hwnd(), "text", "Question", MB_OK), IDOK);
    ASSERT_TRUE(user.found);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
}

TEST(MessageBox, AQuitEndsTheBoxAndGoesBackToTheThreadsLoop)
{
    // Posted ahead of the box, so the box's own message loop meets it. No User is needed, and the
    // quit must be in the queue again afterwards with its code 3.
    PostQuitMessage(3);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "Question", MB_OK), IDOK);
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

TEST(MessageBox, OnlyTheOkButtonIsOffered)
{
    // Clears the last error so that an older value can't pass for the one expected. The call is
    // refused without a box, so nobody has to answer.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "Question", 4 /* yes and no */), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}
