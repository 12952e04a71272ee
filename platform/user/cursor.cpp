// The system's cursors, the current cursor and its display count.

#include "platform/user/cursor.h"

#include "platform/sys/errors.h"
#include "platform/user/internal/windowSystem.h"

using namespace platform::user;
using platform::backend::CursorShape;
using platform::internal::fromHandleValue;
using platform::internal::handleValue;
using platform::internal::systemLock;

namespace {

// Hands out the system's cursors and tracks which one is current and how often it has been hidden
// or shown. The cursor table, current handle and display count live in the shared window system
// state, under systemLock. cursorsLocked fills the table on first use, so the public calls reach
// the state through it. SetCursor and ShowCursor compare the visible shape before and after their
// change and tell the backend when it differs.
constexpr WORD kArrow = 32512;

struct CursorKind {
    WORD id;
    CursorShape shape;
};

// The system's cursors by their numbers.
constexpr CursorKind kSystemCursors[] = {
    {kArrow, CursorShape::Arrow},
    {32513, CursorShape::IBeam},
    {32514, CursorShape::Wait},
    {32515, CursorShape::Cross},
    {32516, CursorShape::UpArrow},
    {32640, CursorShape::SizeAll}, // the old "size" cursor
    {32641, CursorShape::Arrow},   // the old "icon" cursor
    {32642, CursorShape::SizeNWSE},
    {32643, CursorShape::SizeNESW},
    {32644, CursorShape::SizeWE},
    {32645, CursorShape::SizeNS},
    {32646, CursorShape::SizeAll},
    {32648, CursorShape::No},
    {32649, CursorShape::Hand},
    {32650, CursorShape::AppStarting},
    {32651, CursorShape::Help},
};

// The system cursors exist from the first cursor call on; the arrow is current at first.
WindowSystem& cursorsLocked()
{
    WindowSystem& ws = windowSystemLocked();
    // An empty table means first use. Later calls skip the loop, so handles stay the same and the
    // current cursor is not reset to the arrow.
    if (ws.cursors.size() == 0) {
        for (const CursorKind& k : kSystemCursors) {
            const HCURSOR h = fromHandleValue<HCURSOR>(ws.cursors.add(SystemCursor{k.id, k.shape}));
            if (k.id == kArrow)
                ws.currentCursor = h;
        }
    }
    return ws;
}

HCURSOR findSystemCursorLocked(WindowSystem& ws, WORD id)
{
    HCURSOR found = nullptr;
    // The walk visits the whole table, so the first match is kept by testing found.
    ws.cursors.forEach([&](uint32_t handle, const SystemCursor& c) {
        if (!found && c.id == id)
            found = fromHandleValue<HCURSOR>(handle);
    });
    return found;
}

CursorShape shownShapeLocked(WindowSystem& ws)
{
    // A null or unknown current handle gives Hidden, as does a count below 0. Both SetCursor and
    // ShowCursor rely on this one rule.
    const SystemCursor* c = ws.cursors.find(handleValue(ws.currentCursor));
    return c && ws.cursorCount >= 0 ? c->shape : CursorShape::Hidden;
}

HCURSOR loadSystemCursor(HINSTANCE instance, const void* name)
{
    // Only the system's own cursors exist; programs carry none of their own.
    if (instance || !name || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    SystemGuard guard(systemLock());
    WindowSystem& ws = cursorsLocked();
    // The name is a number below 0x10000 by now, so narrowing it to a WORD loses nothing.
    const HCURSOR h = findSystemCursorLocked(ws, static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
    if (!h)
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return h;
}

} // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    return loadSystemCursor(instance, name);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    return loadSystemCursor(instance, name);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    CursorShape before;
    CursorShape after;
    HCURSOR previous;
    {
        SystemGuard guard(systemLock());
        WindowSystem& ws = cursorsLocked();
        // Null skips the table check because it is a valid request to show no cursor.
        if (cursor && !ws.cursors.contains(handleValue(cursor))) {
            SetLastError(ERROR_INVALID_CURSOR_HANDLE);
            return nullptr;
        }
        before = shownShapeLocked(ws);
        previous = ws.currentCursor;
        // While the count is below 0 the new handle is stored but the shape stays Hidden, so the
        // backend hears nothing until ShowCursor brings the count back to 0.
        ws.currentCursor = cursor;
        after = shownShapeLocked(ws);
    }
    if (after != before)
        platform::backend::showCursor(after);
    return previous;
}

HCURSOR GetCursor()
{
    SystemGuard guard(systemLock());
    return cursorsLocked().currentCursor;
}

int ShowCursor(BOOL show)
{
    CursorShape before;
    CursorShape after;
    int count;
    {
        SystemGuard guard(systemLock());
        WindowSystem& ws = cursorsLocked();
        before = shownShapeLocked(ws);
        // From 0, hiding twice gives -1 and then -2. The first step changes the shape to Hidden
        // and reaches the backend, the second does not. Two calls with TRUE are then needed before
        // the cursor shows again.
        count = show ? ++ws.cursorCount : --ws.cursorCount;
        after = shownShapeLocked(ws);
    }
    if (after != before)
        platform::backend::showCursor(after);
    return count;
}

BOOL GetCursorInfo(PCURSORINFO info)
{
    // The caller fills in cbSize before the call; another size is refused and nothing is written.
    if (!info || info->cbSize != sizeof(CURSORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SystemGuard guard(systemLock());
    WindowSystem& ws = cursorsLocked();
    // The flag follows the display count alone; whether a cursor is set shows in hCursor.
    info->flags = ws.cursorCount >= 0 ? CURSOR_SHOWING : 0;
    info->hCursor = ws.currentCursor;
    info->ptScreenPos = ws.cursor;
    return TRUE;
}
