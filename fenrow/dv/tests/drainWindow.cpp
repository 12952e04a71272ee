/*
 * Opens a window that is never shown and polls its queue for the pump's reports until enough have
 * come or the wait gives up. The window must be made, read and destroyed on one thread, since a
 * thread can peek only at its own windows. Other messages stay queued.
 */
#include "fenrow/dv/tests/drainWindow.h"

#include "platform/user/window.h"
#include "tests/support/waitFor.h"

namespace dvtest {

drainWindow::drainWindow()
{
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"dvtest.drain";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    hwnd = CreateWindowExW(0, u"dvtest.drain", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

drainWindow::~drainWindow()
{
    DestroyWindow(hwnd);
}

std::vector<drainWindow::report> drainWindow::next(size_t n)
{
    std::vector<report> got;
    vtest::waitFor([&] {
        MSG msg;
        // The count is tested first, so a report beyond `n` stays queued for the next call.
        while (got.size() < n && PeekMessageW(&msg, hwnd, kDrainMessage, kDrainMessage, PM_REMOVE)) {
            auto* record = reinterpret_cast<play_info*>(msg.lParam);
            got.push_back({static_cast<uint32_t>(msg.wParam), *record, record});
        }
        return got.size() >= n;
    });
    return got;
}

void drainWindow::clear()
{
    MSG msg;
    while (PeekMessageW(&msg, hwnd, kDrainMessage, kDrainMessage, PM_REMOVE)) {
    }
}

bool drainWindow::until(const std::function<bool(uint32_t)>& done)
{
    // Reports read before the matching one are dropped; later ones remain.
    return vtest::waitFor([&] {
        MSG msg;
        while (PeekMessageW(&msg, hwnd, kDrainMessage, kDrainMessage, PM_REMOVE))
            if (done(static_cast<uint32_t>(msg.wParam)))
                return true;
        return false;
    });
}

} // namespace dvtest
