/*
 * Creates a real window whose procedure logs each message before anyone answers it. The object's
 * address travels through the creation parameter into the window's user data, where the static
 * procedure finds it again. The log is guarded by a mutex, so received and clear may be called
 * from a thread other than the window's.
 */
#include "framework/win/tests/recordingWindow.h"

#include "platform/sys/kernel.h"

namespace vtest {

RecordingWindow::RecordingWindow(RECT rect, HWND parent)
{
    // A class name can be registered once per process, so the static makes later windows reuse the
    // first registration.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = procedure;
        wc.lpszClassName = u"vtest.recording";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    hwnd_ = CreateWindowExW(0, u"vtest.recording", u"", WS_VISIBLE | (parent ? WS_CHILD : 0), rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, this);
}

RecordingWindow::~RecordingWindow()
{
    // The window may already have gone with its parent, and Windows lets only the creating thread
    // destroy it.
    if (IsWindow(hwnd_) && GetWindowThreadProcessId(hwnd_, nullptr) == GetCurrentThreadId())
        DestroyWindow(hwnd_);
}

std::vector<Message> RecordingWindow::received(UINT first, UINT last) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Message> out;
    for (const Message& m : received_)
        if (m.message >= first && m.message <= last)
            out.push_back(m);
    return out;
}

void RecordingWindow::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    received_.clear();
}

LRESULT RecordingWindow::procedure(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_NCCREATE)
        SetWindowLongPtrW(h, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
    auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE find no object yet; they get the default handling and
    // are not recorded.
    if (!self)
        return DefWindowProcW(h, m, w, l);
    {
        // The lock is released before the handler runs, so a handler may call received or clear
        // without deadlocking on this mutex.
        std::lock_guard<std::mutex> guard(self->lock_);
        self->received_.push_back(Message{m, w, l});
    }
    // Detaches the object at the window's last message; self stays usable for the handler call
    // below.
    if (m == WM_NCDESTROY)
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    if (self->handler)
        if (std::optional<LRESULT> answer = self->handler(m, w, l))
            return *answer;
    return DefWindowProcW(h, m, w, l);
}

} // namespace vtest
