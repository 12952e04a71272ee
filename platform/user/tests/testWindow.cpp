/*
 * Ties each test window to its object and moves messages to it. The constructor passes `this` as
 * the creation parameter, WM_NCCREATE stores it in the window's user data, and the procedure reads
 * it back for later messages. A message is recorded, then offered to the handler, and goes to the
 * default handling if the handler gives no answer. The record has a lock, so other threads may
 * read it while the window's thread adds to it.
 */
#include "platform/user/tests/testWindow.h"

#include "platform/sys/kernel.h"
#include "tests/support/waitFor.h"

#include <algorithm>

namespace vtest {

void registerClasses()
{
    static const bool registered = [] {
        for (auto [name, classStyle] : {std::pair{u"vtest.double", CS_DBLCLKS}, std::pair{u"vtest.single", 0u}}) {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.style = classStyle;
            wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) { return TestWindow::procedure(h, m, w, l); };
            // Room for two 64-bit values, at offsets 0 and 8, which tests may use freely.
            wc.cbWndExtra = 16;
            wc.lpszClassName = name;
            RegisterClassExW(&wc);
        }
        return true;
    }();
    (void)registered;
}

TestWindow::TestWindow(RECT rect, DWORD style, HWND parent, DWORD exStyle, Clicks clicks)
{
    registerClasses();
    // Messages arrive before this call returns. During them hwnd() is still null and no handler is
    // set, but they are recorded.
    hwnd_ = CreateWindowExW(exStyle, clicks == Clicks::Double ? u"vtest.double" : u"vtest.single", u"test",
                            style | (parent ? WS_CHILD : 0), rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, parent, nullptr, nullptr, this);
}

TestWindow::~TestWindow()
{
    // A parent may already have destroyed the window, and DestroyWindow works only on the thread
    // that made it.
    if (IsWindow(hwnd_) && GetWindowThreadProcessId(hwnd_, nullptr) == GetCurrentThreadId())
        DestroyWindow(hwnd_);
}

LRESULT TestWindow::procedure(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (self) {
        {
            // The lock is released before the handler runs, so a handler may call count() or send
            // messages that are recorded in turn.
            std::lock_guard<std::mutex> guard(self->lock_);
            self->received_.push_back(Received{h, m, w, l});
        }
        if (self->handler)
            if (std::optional<LRESULT> answer = self->handler(m, w, l))
                return *answer;
        if (m == WM_NCDESTROY)
            SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    }
    return DefWindowProcW(h, m, w, l);
}

std::vector<Received> TestWindow::received() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

std::vector<UINT> TestWindow::messages() const
{
    std::vector<UINT> out;
    // received() returns a copy, so the loop runs without the lock.
    for (const Received& r : received())
        out.push_back(r.message);
    return out;
}

int TestWindow::count(UINT message) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(std::count_if(received_.begin(), received_.end(),
                                          [&](const Received& r) { return r.message == message; }));
}

void TestWindow::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    received_.clear();
}

void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool pumpUntil(const std::function<bool()>& condition)
{
    return waitFor(condition, kDefaultDeadline, [] {
        pump();
        // Waits at most 20 ms, so a condition that changes without a message is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump();
    });
}

} // namespace vtest
