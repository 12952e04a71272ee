// The values of a window's own scroll bars.

#include "platform/user/scrollBars.h"

#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"

#include <algorithm>

using namespace platform::user;
using platform::internal::systemLock;

namespace {

// Under the lock: the window's bar, or null for a bad window or bar (the error is set).
ScrollBar* barLocked(HWND window, int bar, WindowRecord** record = nullptr)
{
    // The lookup and the later use of the returned pointers must share one hold of the lock: both
    // the record and the bar inside it belong to the window system's data.
    WindowRecord* w = findWindowLocked(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (record)
        *record = w;
    if (bar == SB_HORZ)
        return &w->hscroll;
    if (bar == SB_VERT)
        return &w->vscroll;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Order matters: the maximum is raised to the minimum first, since the page depends on the range
// and the highest position depends on both. With a range of 0 to 100 and a page of 10, a position
// of 95 comes down to 100 - (10 - 1) = 91.
void clampLocked(ScrollBar& s)
{
    s.max = std::max(s.max, s.min);
    // Computed in 64 bits, because a range from the lowest to the highest int has 2^32 steps,
    // which an int can't hold.
    const long long range = static_cast<long long>(s.max) - s.min + 1;
    s.page = static_cast<int>(std::clamp<long long>(s.page, 0, range));
    s.pos = std::clamp(s.pos, s.min, scrollLimit(s));
}

bool showsLocked(const WindowRecord& w, int bar)
{
    return (w.style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

} // namespace

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw)
{
    if (!info || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SystemGuard guard(systemLock());
    WindowRecord* w = nullptr;
    ScrollBar* s = barLocked(window, bar, &w);
    if (!s)
        return 0;
    // The masked values are all stored before the single clamp, so a new position is judged
    // against the range and page of the same call and not against the old ones.
    if (info->fMask & SIF_RANGE) {
        s->min = info->nMin;
        s->max = info->nMax;
    }
    // nPage is unsigned. Without the cap a value above 0x7FFFFFFF could turn negative, and the
    // clamp would make it 0 instead of the full range.
    if (info->fMask & SIF_PAGE)
        s->page = static_cast<int>(std::min<UINT>(info->nPage, 0x7FFFFFFF));
    if (info->fMask & SIF_POS)
        s->pos = info->nPos;
    clampLocked(*s);
    // A bar without its style bit has nothing to repaint, but its values are stored all the same.
    if (redraw && showsLocked(*w, bar))
        invalidateFrameLocked(*w);
    return s->pos;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info)
{
    if (!info || info->cbSize != sizeof(SCROLLINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SystemGuard guard(systemLock());
    ScrollBar* s = barLocked(window, bar);
    if (!s)
        return FALSE;
    if (info->fMask & SIF_RANGE) {
        info->nMin = s->min;
        info->nMax = s->max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = static_cast<UINT>(s->page);
    if (info->fMask & SIF_POS)
        info->nPos = s->pos;
    // Outside a drag there is no thumb position, so the bar's own position stands in.
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = s->tracking ? s->trackPos : s->pos;
    return TRUE;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw)
{
    SystemGuard guard(systemLock());
    WindowRecord* w = nullptr;
    ScrollBar* s = barLocked(window, bar, &w);
    if (!s)
        return 0;
    // Read before the clamp, which may store something other than pos.
    const int old = s->pos;
    s->pos = pos;
    clampLocked(*s);
    if (redraw && showsLocked(*w, bar))
        invalidateFrameLocked(*w);
    return old;
}

int GetScrollPos(HWND window, int bar)
{
    SystemGuard guard(systemLock());
    ScrollBar* s = barLocked(window, bar);
    return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw)
{
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, min, max, 0, 0, 0};
    // SetScrollInfo answers 0 both for a failure and for a bar at position 0, so success is read
    // from the last error, which has to be cleared first.
    SetLastError(ERROR_SUCCESS);
    SetScrollInfo(window, bar, &info, redraw);
    return GetLastError() == ERROR_SUCCESS;
}

BOOL GetScrollRange(HWND window, int bar, LPINT min, LPINT max)
{
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(window, bar, &info))
        return FALSE;
    // Either pointer may be null when the caller wants just one end.
    if (min)
        *min = info.nMin;
    if (max)
        *max = info.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show)
{
    DWORD bits;
    switch (bar) {
    case SB_HORZ:
        bits = WS_HSCROLL;
        break;
    case SB_VERT:
        bits = WS_VSCROLL;
        break;
    case SB_BOTH:
        bits = WS_HSCROLL | WS_VSCROLL;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        SystemGuard guard(systemLock());
        WindowRecord* w = findWindowLocked(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        const DWORD style = show ? (w->style | bits) : (w->style & ~bits);
        // With the bits already as asked, the frame is left alone and the call still succeeds.
        if (style == w->style)
            return TRUE;
        w->style = style;
    }
    // Called after the block has released the lock, with flags that keep place, size, order and
    // activation and ask only for the frame to be recomputed.
    return SetWindowPos(window, nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}
