// The video renderers' window and its thread.

#include "platform/dshow/internal/videoWindow.h"

#include "platform/gdi/gdi.h"
#include "platform/sys/errors.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <utility>

namespace platform::dshow {

namespace {

constexpr const char16_t* kClassName = u"vplatform.VideoWindow";
// Posted to the window's thread: the window goes and the thread ends.
constexpr UINT kEndMessage = WM_APP + 0x4E1;
// Ends the window's rest after painting a picture.
constexpr UINT_PTR kRestTimer = 1;
// Styles a video window cannot take.
constexpr LONG kRefusedStyles =
    static_cast<LONG>(WS_DISABLED | WS_HSCROLL | WS_VSCROLL | WS_MINIMIZE | WS_MAXIMIZE);

LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW c{};
        c.style = CS_HREDRAW | CS_VREDRAW;
        c.lpfnWndProc = windowProcedure;
        c.lpszClassName = kClassName;
        RegisterClassW(&c);
    });
}

HWND handleOf(OAHWND h)
{
    return reinterpret_cast<HWND>(h);
}

} // namespace

struct VideoWindow::Shared {
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> finished{false}; // the window's thread is past its last message
    std::atomic<DWORD> threadId{0};
    std::atomic<OAHWND> owner{0};
    std::atomic<OAHWND> drain{0};

    mutable std::mutex lock; // the picture, the count and the pace
    Pixels picture;
    LONG shown = 0;
    bool held = false;    // a picture's paint is due or under way, or the window rests after one
    bool waiting = false; // a picture newer than the one painted came meanwhile

    // The window thread's own: the picture as a bitmap to stretch from.
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
    int bitmapWidth = 0;
    int bitmapHeight = 0;

    void freeBitmap()
    {
        if (memory) {
            SelectObject(memory, previous);
            DeleteDC(memory);
        }
        if (bitmap)
            DeleteObject(bitmap);
        memory = nullptr;
        bitmap = nullptr;
        bits = nullptr;
        bitmapWidth = bitmapHeight = 0;
    }

    // On the window thread: the newest picture into the bitmap; false before the first.
    bool updateBitmap(HDC dc)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (picture.width <= 0 || picture.height <= 0)
            return false;
        if (picture.width != bitmapWidth || picture.height != bitmapHeight) {
            freeBitmap();
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = picture.width;
            info.bmiHeader.biHeight = -picture.height; // top row first
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            memory = bitmap ? CreateCompatibleDC(dc) : nullptr;
            if (!bitmap || !memory || !bits) {
                freeBitmap();
                return false;
            }
            previous = SelectObject(memory, bitmap);
            bitmapWidth = picture.width;
            bitmapHeight = picture.height;
        }
        std::memcpy(bits, picture.data.data(), picture.data.size() * sizeof(uint32_t));
        waiting = false;
        return true;
    }

    // A new picture came: true when the window is to be painted for it now. Otherwise the paint
    // that is due or under way, or the end of the rest, shows it.
    bool pictureCame()
    {
        std::lock_guard<std::mutex> guard(lock);
        if (held) {
            waiting = true;
            return false;
        }
        held = true;
        return true;
    }

    // The paint or the rest is over: true when a picture came meanwhile, whose paint is then due.
    bool release()
    {
        std::lock_guard<std::mutex> guard(lock);
        held = std::exchange(waiting, false);
        return held;
    }

    void paint(HWND window)
    {
        const auto began = std::chrono::steady_clock::now();
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(window, &ps);
        if (!dc) {
            // Nothing can be painted: the next picture tries again.
            std::lock_guard<std::mutex> guard(lock);
            held = waiting = false;
            return;
        }
        RECT client{};
        GetClientRect(window, &client);
        const bool picturePainted = updateBitmap(dc);
        if (picturePainted) {
            SetStretchBltMode(dc, COLORONCOLOR);
            StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, bitmapWidth, bitmapHeight, SRCCOPY);
        } else {
            PatBlt(dc, 0, 0, client.right, client.bottom, BLACKNESS);
        }
        EndPaint(window, &ps);
        const bool resting = picturePainted && rest(window, std::chrono::steady_clock::now() - began);
        if (!resting && release())
            InvalidateRect(window, nullptr, FALSE);
    }

    // Painting holds the drawing locks that the owner's windows need as well. Where it takes
    // longer than the pictures come (a big window, a slow or busy machine), the window would
    // paint without a pause and the owner's thread would hardly ever get them: the window shows
    // its next picture only after a rest as long as the painting took, and so holds the locks at
    // most half the time. It shows fewer pictures; the owner's windows keep answering. False
    // when there is no rest.
    bool rest(HWND window, std::chrono::steady_clock::duration took)
    {
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        if (ms < 1 ||
            !SetTimer(window, kRestTimer, static_cast<UINT>(std::min<int64_t>(ms, USER_TIMER_MAXIMUM)), nullptr))
            return false;
        std::lock_guard<std::mutex> guard(lock);
        held = true;
        return true;
    }
};

namespace {

LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* shared = reinterpret_cast<VideoWindow::Shared*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!shared)
        return DefWindowProcW(window, message, wParam, lParam);
    const bool input = (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
                       (message >= WM_KEYFIRST && message <= WM_KEYLAST);
    if (input) {
        // The program that owns the video takes its input.
        if (const OAHWND drain = shared->drain) {
            PostMessageW(handleOf(drain), message, wParam, lParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_SETCURSOR:
        // Answered here rather than by the parent, whose thread may be waiting for this one.
        return TRUE;
    case WM_PAINT:
        shared->paint(window);
        return 0;
    case WM_TIMER:
        if (wParam != kRestTimer)
            break;
        KillTimer(window, kRestTimer);
        if (shared->release())
            InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1; // the picture covers the client area
    case WM_CLOSE:
        // The video window belongs to its renderer: closing it only hides it.
        ShowWindow(window, SW_HIDE);
        return 0;
    case WM_NCDESTROY:
        shared->freeBitmap();
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        shared->hwnd = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

VideoWindow::VideoWindow(int width, int height) : shared_(std::make_shared<Shared>())
{
    std::promise<void> made;
    std::future<void> ready = made.get_future();
    thread_ = std::thread([this, width, height, &made] {
        shared_->threadId = GetCurrentThreadId();
        registerClass();
        RECT r{0, 0, width, height};
        const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        AdjustWindowRectEx(&r, style, FALSE, 0);
        HWND window = CreateWindowExW(0, kClassName, u"Video Window", style, 0, 0, r.right - r.left,
                                      r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        if (window) {
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shared_.get()));
            shared_->hwnd = window;
        }
        made.set_value();
        run(width, height);
    });
    ready.wait();
}

VideoWindow::~VideoWindow()
{
    PostThreadMessageW(shared_->threadId, kEndMessage, 0, 0);
    // The window's thread may send to this thread as its window goes (this thread may own the
    // parent): such messages are answered while waiting.
    while (!shared_->finished) {
        MSG msg;
        PeekMessageW(&msg, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_NOREMOVE);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
    }
    if (thread_.joinable())
        thread_.join();
}

void VideoWindow::run(int, int)
{
    // Keeps the shared record alive while the window may still call on it.
    std::shared_ptr<Shared> shared = shared_;
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kEndMessage)
            break;
        DispatchMessageW(&msg);
    }
    if (HWND window = shared->hwnd.exchange(nullptr))
        DestroyWindow(window);
    shared->freeBitmap();
    shared->finished = true;
}

HWND VideoWindow::hwnd() const
{
    HWND h = shared_->hwnd;
    return h && IsWindow(h) ? h : nullptr;
}

void VideoWindow::show(Pixels picture)
{
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        shared_->picture = std::move(picture);
        ++shared_->shown;
    }
    HWND h = hwnd();
    if (h && shared_->pictureCame())
        InvalidateRect(h, nullptr, FALSE);
}

Pixels VideoWindow::picture() const
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->picture;
}

LONG VideoWindow::shown() const
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->shown;
}

HRESULT VideoWindow::setOwner(OAHWND owner)
{
    HWND h = hwnd();
    if (!h)
        return E_UNEXPECTED;
    if (owner && !IsWindow(handleOf(owner)))
        return E_INVALIDARG;
    SetLastError(0);
    if (!SetParent(h, owner ? handleOf(owner) : nullptr) && GetLastError() != 0)
        return E_FAIL;
    shared_->owner = owner;
    return S_OK;
}

HRESULT VideoWindow::owner(OAHWND* owner) const
{
    if (!owner)
        return E_POINTER;
    *owner = shared_->owner;
    return S_OK;
}

HRESULT VideoWindow::setDrain(OAHWND drain)
{
    shared_->drain = drain;
    return S_OK;
}

HRESULT VideoWindow::drain(OAHWND* drain) const
{
    if (!drain)
        return E_POINTER;
    *drain = shared_->drain;
    return S_OK;
}

HRESULT VideoWindow::setStyle(LONG style)
{
    HWND h = hwnd();
    if (!h)
        return E_UNEXPECTED;
    if (style & kRefusedStyles)
        return E_INVALIDARG;
    const LONG visible = GetWindowLongW(h, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE);
    SetWindowLongW(h, GWL_STYLE, (style & ~static_cast<LONG>(WS_VISIBLE)) | visible);
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return S_OK;
}

HRESULT VideoWindow::style(LONG* style) const
{
    if (!style)
        return E_POINTER;
    HWND h = hwnd();
    if (!h)
        return E_UNEXPECTED;
    *style = GetWindowLongW(h, GWL_STYLE);
    return S_OK;
}

HRESULT VideoWindow::setVisible(LONG visible)
{
    HWND h = hwnd();
    if (!h)
        return E_UNEXPECTED;
    ShowWindow(h, visible != OAFALSE ? SW_SHOWNA : SW_HIDE);
    return S_OK;
}

HRESULT VideoWindow::visible(LONG* visible) const
{
    if (!visible)
        return E_POINTER;
    HWND h = hwnd();
    if (!h)
        return E_UNEXPECTED;
    *visible = (GetWindowLongW(h, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE)) ? OATRUE : OAFALSE;
    return S_OK;
}

namespace {

// The window's rectangle in its parent's client coordinates.
bool placeOf(HWND h, RECT& r)
{
    if (!GetWindowRect(h, &r))
        return false;
    HWND parent = GetAncestor(h, GA_PARENT);
    if (parent && parent != GetDesktopWindow())
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return true;
}

} // namespace

HRESULT VideoWindow::setEdge(Edge edge, LONG value)
{
    HWND h = hwnd();
    if (!h)
        return E_UNEXPECTED;
    if ((edge == Edge::Width || edge == Edge::Height) && value < 1)
        return E_INVALIDARG;
    RECT r{};
    if (!placeOf(h, r))
        return E_FAIL;
    LONG x = r.left;
    LONG y = r.top;
    LONG w = r.right - r.left;
    LONG height = r.bottom - r.top;
    switch (edge) {
    case Edge::Left:
        x = value;
        break;
    case Edge::Top:
        y = value;
        break;
    case Edge::Width:
        w = value;
        break;
    case Edge::Height:
        height = value;
        break;
    }
    return SetWindowPos(h, nullptr, x, y, w, height, SWP_NOZORDER | SWP_NOACTIVATE) ? S_OK : E_FAIL;
}

HRESULT VideoWindow::edge(Edge edge, LONG* value) const
{
    if (!value)
        return E_POINTER;
    HWND h = hwnd();
    if (!h)
        return E_UNEXPECTED;
    RECT r{};
    if (!placeOf(h, r))
        return E_FAIL;
    switch (edge) {
    case Edge::Left:
        *value = r.left;
        break;
    case Edge::Top:
        *value = r.top;
        break;
    case Edge::Width:
        *value = r.right - r.left;
        break;
    case Edge::Height:
        *value = r.bottom - r.top;
        break;
    }
    return S_OK;
}

} // namespace platform::dshow
