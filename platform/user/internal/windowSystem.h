#pragma once

// The window system's records: classes, windows, per-thread queues, and what is global (capture,
// foreground, cursor, key states). All of it is guarded by systemLock(), the lock of the wait
// machinery, so a wait can watch a queue and kernel objects at once. The lock is never held while
// a window procedure, a timer procedure or the backend runs: helpers named ...Locked expect it
// held; every other function takes it itself. A record a ...Locked helper returns is owned by the
// window table and valid only until the lock is released: after that, find it again by handle.

#include "platform/backend/backend.h"
#include "platform/internal/handleTable.h"
#include "platform/internal/rectList.h"
#include "platform/internal/surface.h"
#include "platform/internal/waitable.h"
#include "platform/user/input.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct IDropTarget;

namespace platform::user {

using internal::Clock;
using internal::RectList;
using internal::SystemGuard;

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    int windows = 0;     // live windows of the class
    bool system = false; // one of the window system's own classes: never unregistered
};

struct Timer {
    HWND window = nullptr; // null: a thread timer
    UINT_PTR id = 0;
    UINT period = 0;
    TIMERPROC proc = nullptr;
    Clock::time_point due;
    bool reported = false; // its coming due has already woken the thread
};

struct SentMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    internal::Waiter* sender = nullptr; // null for a notification nobody waits for
    std::function<void()> call{};       // run in place of the window procedure when set
};

// One thread's queue. It is a waitable object: ready when something the thread waits for arrived.
class ThreadQueue : public internal::Waitable {
public:
    explicit ThreadQueue(DWORD threadId) : threadId(threadId) {}

    bool ready(DWORD) override;
    bool take(DWORD) override { return false; }
    std::optional<Clock::time_point> nextChange() override;

    // Something of the kinds in `bits` arrived: wake the thread if it waits for it.
    void arrived(UINT bits)
    {
        changed |= bits;
        signalWaiters();
    }
    // The same, with the thread woken by `later` once systemLock() is released.
    void arrived(UINT bits, internal::WakeAfterUnlock& later)
    {
        changed |= bits;
        signalWaiters(later);
    }
    // The QS_ kinds the queue holds now.
    UINT currentBits();

    const DWORD threadId;
    bool alive = true;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<std::function<void()>> tasks; // run on the thread while it reads its queue
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT changed = 0;   // kinds that arrived since the thread last looked
    UINT wakeMask = 0;  // what the thread's current wait is for
    bool inputAvailableCounts = false;
    int sendDepth = 0;  // sent messages being handled now
    HWND focus = nullptr;
    HWND active = nullptr;
    BYTE keys[256] = {}; // key states as of the last input message read
    DWORD messageTime = 0;
    POINT messagePos{0, 0};
    // Posters that wait for room in the full queue (postWaitingForRoom) sleep on `room` with
    // systemLock(); a message leaving the queue, and the queue's end, wakes them.
    std::condition_variable room;
    int roomWaiters = 0;
};

enum class Life { Creating, Alive, Destroying };

// One of a window's own scroll bars (SB_HORZ or SB_VERT).
struct ScrollBar {
    int min = 0;
    int max = 100;
    int page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false; // the thumb is being dragged: it shows at trackPos
    int pressed = 0;       // the part held down while tracking (ScrollPart), 0 for none
};

struct WindowRecord {
    HWND handle = nullptr;
    std::shared_ptr<ThreadQueue> queue; // the owner thread's; null for the desktop
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    std::vector<BYTE> extra;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    HWND parent = nullptr; // the desktop for a top-level window
    HWND owner = nullptr;
    std::vector<HWND> children; // top of the z-order first
    RECT rect{0, 0, 0, 0};      // parent's client coordinates; screen for a top-level window
    RECT client{0, 0, 0, 0};    // the client area, window coordinates (from the window's corner)
    bool framePending = false;  // the non-client area waits for WM_NCPAINT
    std::optional<RectList> region; // the window's shape, window coordinates; none: its rectangle
    ScrollBar hscroll;
    ScrollBar vscroll;
    std::optional<RECT> normalRect; // the restored rectangle while minimised or maximised
    RectList update;            // client coordinates
    bool erasePending = false;
    bool internalPaint = false;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    std::shared_ptr<internal::Surface> surface; // top-level windows: the pixels the backend shows
    bool surfaceKnown = false;                  // the backend has been told about it
    uint32_t surfaceAllocations = 0;            // times its pixels were allocated (capture.h)
    uint64_t surfaceSerial = 0;
    Life life = Life::Creating;
    bool topLevel = true; // its parent is the desktop (WS_CHILD says how it was made, not where it is)

    bool isChild() const { return !topLevel; }
    // The window's size, frame included.
    LONG width() const { return rect.right - rect.left; }
    LONG height() const { return rect.bottom - rect.top; }
    LONG clientWidth() const { return client.right - client.left; }
    LONG clientHeight() const { return client.bottom - client.top; }
    // It has a non-client area (a frame, edges or scroll bars).
    bool hasFrame() const
    {
        return client.left != 0 || client.top != 0 || client.right != width() || client.bottom != height();
    }
};

struct MouseTracking {
    HWND leave = nullptr;
    HWND hover = nullptr;
    DWORD hoverTime = 400;
    Clock::time_point hoverStart;
    POINT hoverPoint{0, 0};
};

struct LastClick {
    HWND window = nullptr;
    UINT button = 0;
    DWORD time = 0;
    POINT point{0, 0};
};

struct SystemCursor {
    WORD id = 0;
    backend::CursorShape shape = backend::CursorShape::Arrow;
};

struct WindowSystem {
    internal::HandleTable<std::unique_ptr<WindowRecord>> windows{internal::HandleTag::Window};
    std::map<std::u16string, std::shared_ptr<WindowClass>> classes; // key: ASCII-folded name
    ATOM nextAtom = 0xC000;
    HWND desktop = nullptr;
    std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
    DWORD foregroundThread = 0;
    HWND capture = nullptr;
    POINT cursor{0, 0};
    bool cursorInside = false; // the cursor is over the screens, not over another program
    BYTE asyncKeys[256] = {};
    MouseTracking tracking;
    LastClick lastClick;
    UINT_PTR nextThreadTimerId = 0x7F00;
    uint64_t surfaceSerial = 0;
    internal::HandleTable<SystemCursor> cursors{internal::HandleTag::Cursor}; // made on first use
    HCURSOR currentCursor = nullptr;
    int cursorCount = 0; // the display count: the cursor shows while it is 0 or more
};

// --- state (windowSystem.cpp) ---
WindowSystem& windowSystemLocked();
// The calling thread's queue, made on first use.
ThreadQueue& currentQueueLocked();
std::shared_ptr<ThreadQueue> currentQueueShared();
std::shared_ptr<ThreadQueue> queueOfThreadLocked(DWORD threadId);
// A live window (also while it is being destroyed), never the desktop; null otherwise.
WindowRecord* findWindowLocked(HWND window);
WindowRecord* findWindowOrDesktopLocked(HWND window);
WindowRecord* desktopLocked();
bool isDesktopLocked(HWND window);

// --- window data (windowData.cpp) ---
// The default handling of WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH.
LRESULT defaultTextMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- classes (classes.cpp) ---
// By name or by atom (a "pointer" below 0x10000).
std::shared_ptr<WindowClass> findClassLocked(LPCWSTR name);

// --- tree helpers (tree.cpp) ---
WindowRecord* parentLocked(const WindowRecord& w); // null for a top-level window
WindowRecord* topLevelLocked(WindowRecord& w);
bool isDescendantLocked(HWND ancestor, HWND window);
bool isVisibleLocked(const WindowRecord& w); // it and all its ancestors are shown
void unlinkLocked(WindowRecord& w);
// Inserts w among its parent's children: after `after` (null: at the top of its band). Among
// top-level windows the windows w owns go along above it, and owned windows never go below
// their owners.
void linkLocked(WindowRecord& w, HWND after);
// A top-level window in the always-on-top band: topmost itself, or owned by a topmost window.
bool inTopmostBandLocked(const WindowRecord& w);
// The top-level windows the desktop shows, the top of the z-order first.
std::vector<HWND> shownTopLevelsLocked();
// Screen position of the client origin, and of the window's top-left corner.
POINT clientOriginLocked(const WindowRecord& w);
POINT windowOriginLocked(const WindowRecord& w);
// Position of the client origin, and of the window's corner, in its top-level window's surface
// (which holds the top-level window's whole rectangle, frame included).
POINT surfaceOriginLocked(const WindowRecord& w);
POINT windowSurfaceOriginLocked(const WindowRecord& w);
RECT windowRectOnScreenLocked(const WindowRecord& w);
// The window takes the point (its parent's client coordinates): inside its rectangle and its shape.
bool holdsPointLocked(const WindowRecord& w, POINT local);
// The deepest visible window under the screen point (disabled children give their parent).
// Children take only points in their parent's client area.
WindowRecord* windowFromPointLocked(POINT screen);
// The window under the screen point beneath w: the deepest one in the first lower sibling that
// holds the point, else w's parent; null for a top-level window.
WindowRecord* beneathLocked(const WindowRecord& w, POINT screen);
// Every window of the subtree, depth first, each parent before its children.
std::vector<HWND> subtreeLocked(const WindowRecord& w);

// --- queues (queue.cpp) ---
// Queues a message for the window's thread; false when the thread is gone or the queue is full.
bool postLocked(ThreadQueue& q, const MSG& msg);
// The same, with the reading thread woken by `later` once systemLock() is released.
bool postLocked(ThreadQueue& q, const MSG& msg, internal::WakeAfterUnlock& later);
// A posted or input message left the queue: posters waiting for room may go on.
void leftQueueLocked(ThreadQueue& q);
// Waits with `guard` up to `most` while the queue is full and its thread alive; true when there
// is room (or the thread is gone) by then.
bool waitForRoomLocked(SystemGuard& guard, ThreadQueue& q, std::chrono::milliseconds most);
void postTaskLocked(ThreadQueue& q, std::function<void()> task);
// Sends to a window: directly on the window's own thread, else through its queue.
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs `call` on the thread that owns the window, as a sent message would run there: directly on
// that thread, else waiting meanwhile and answering what others send. False, and nothing run,
// when the window or its thread is gone.
bool callOnWindowThread(HWND window, std::function<void()> call);
// Calls the window's current procedure on the calling thread.
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs one sent message or task waiting in the calling thread's queue; false when there was none.
bool runOneSentLocked(SystemGuard& guard, ThreadQueue& q);
// The thread ends: its windows go and the sends waiting for it are answered.
void endThreadQueue(const std::shared_ptr<ThreadQueue>& q);

// --- painting (paint.cpp) ---
// Adds `area` (client coordinates; null: the whole client area) to the update areas as
// RedrawWindow's flags say, children included as the flags say. With RDW_FRAME the window's
// frame waits for WM_NCPAINT too; so does every child frame the area reaches.
void invalidateLocked(WindowRecord& w, const RectList* area, UINT flags);
// The frame alone waits for WM_NCPAINT (nothing for a window without one).
void invalidateFrameLocked(WindowRecord& w);
// The part of the surface where the window's client area shows, and where the whole window
// shows, frame included.
RectList visibleRegionLocked(const WindowRecord& w);
RectList visibleWindowRegionLocked(const WindowRecord& w);
// The first window of the thread that needs painting (its client area or only its frame),
// parents before children.
HWND findPaintWindowLocked(ThreadQueue& q, HWND filter);
// The window waits only for its frame to be painted.
bool needsOnlyFramePaintLocked(const WindowRecord& w);
// Sends WM_NCPAINT when the frame waits for it.
void paintFrameNow(HWND window);
// Frees a window's device context and tells the backend to show what it drew; false for a
// handle that is no such context.
bool presentReleasedDC(HDC dc);

// --- surfaces (surfaces.cpp) ---
// Gives a top-level window pixels of its size: made when it first shows, then following its
// size. Nothing is drawn on a window that never showed, so one made at the default size and
// placed before it shows is given its pixels once, at its place's size.
void sizeSurfaceLocked(WindowRecord& w);
// The backend state of a top-level window after a change; nullopt when there is nothing to tell.
std::optional<backend::SurfaceState> surfaceStateLocked(WindowRecord& w);
void syncSurfaceOf(HWND window);

// --- frames (frame.cpp, framePaint.cpp, frameInput.cpp) ---
// What a window's frame is made of, in window coordinates. Empty rectangles are parts it lacks.
struct FrameParts {
    int border = 0;   // the outer frame: sizing, dialog or plain border
    bool sizing = false;
    int edges = 0;    // client and static edges inside the caption
    RECT caption{0, 0, 0, 0};
    RECT closeBox{0, 0, 0, 0};
    RECT maxBox{0, 0, 0, 0};
    RECT minBox{0, 0, 0, 0};
    RECT vscroll{0, 0, 0, 0};
    RECT hscroll{0, 0, 0, 0};
    RECT corner{0, 0, 0, 0}; // between two scroll bars
    RECT client{0, 0, 0, 0};
};
FrameParts framePartsOf(DWORD style, DWORD exStyle, LONG width, LONG height);
// The thickness of the frame around the client area on each side, scroll bars left out.
RECT frameThickness(DWORD style, DWORD exStyle);

// Parts of a scroll bar, as hit tests and tracking name them.
enum ScrollPart { kNoPart = 0, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };
struct ScrollLayout {
    RECT lineUp{0, 0, 0, 0};
    RECT lineDown{0, 0, 0, 0};
    RECT track{0, 0, 0, 0};
    RECT thumb{0, 0, 0, 0}; // empty when there is nothing to scroll
    bool vertical = true;
};
ScrollLayout scrollLayoutOf(const RECT& bar, bool vertical, const ScrollBar& s);
ScrollPart scrollPartAt(const ScrollLayout& layout, POINT p);
// The largest position the bar may take: the page's last line is the range's last.
int scrollLimit(const ScrollBar& s);

// Default handling of the non-client messages.
LRESULT defaultNcCalcSize(HWND window, LPARAM lParam);
LRESULT defaultNcHitTest(HWND window, LPARAM lParam);
LRESULT defaultNcPaint(HWND window);
// Draws the frame into a device context whose origin is the window's top-left corner.
void paintFrameInto(HWND window, HDC dc);
LRESULT defaultNcMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Asks the window for its client area (WM_NCCALCSIZE) given the window rectangle (parent's
// client coordinates); the answer is in window coordinates.
RECT askClientRect(HWND window, const RECT& rect);

// --- printing (print.cpp) ---
// Default handling of WM_PRINT (PRF_ flags in `flags`) and WM_PRINTCLIENT.
LRESULT defaultPrint(HWND window, HDC dc, DWORD flags);
LRESULT defaultPrintClient(HWND window, HDC dc);

// --- creation and destruction (windows.cpp) ---
// Takes the subtree out of every table without messages (its thread has ended).
void dropWindowsLocked(const std::vector<HWND>& windows, std::vector<HWND>& destroyedSurfaces);

// --- focus (focus.cpp) ---
// The window was hidden while active: another window of its thread becomes active.
void activateAnotherWindow(HWND hidden);
// Focus, activation and capture leave the windows that go away.
void forgetWindowLocked(WindowRecord& w);
void setForegroundThreadLocked(DWORD threadId, std::vector<std::function<void()>>& after);
// A button went down on the window: its top-level window becomes the active one.
void activateOnClick(HWND window);

// --- metrics (metrics.cpp) ---
std::vector<backend::Screen> screenList();
RECT primaryScreenRect();
RECT primaryWorkArea();

// --- keyboard (keyboard.cpp) ---
// MSG::layoutChar of a key press for which the desktop's keyboard layout made no character.
constexpr char32_t kNoLayoutChar = 0xFFFFFFFF;
// Set-1 scan code of a virtual key, and whether it is one of the extended keys.
UINT scanCodeOf(UINT virtualKey);
bool isExtendedKey(UINT virtualKey);

// --- input (inbound.cpp) ---
WPARAM mouseKeyStateLocked();
// The window under the cursor changed or the tracked window went: send the leave notification.
void updateMouseTrackingLocked();
// Due hover notifications of the queue's windows; true when one was posted.
bool postDueHoverLocked(ThreadQueue& q);
// A mouse or key message leaves the queue: the thread's key states follow it.
void noteInputReadLocked(ThreadQueue& q, const MSG& msg);
// A mouse message leaves the queue, read by its window's thread: unless the mouse is captured,
// the window under the cursor is asked WM_NCHITTEST (one that answers HTTRANSPARENT passes the
// message to the window beneath it) and told WM_SETCURSOR; the message is readdressed to the
// window that takes it.
void hitTestMouseMessage(MSG& msg);

// --- the edit control (edit.cpp) ---
LRESULT editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// --- drop targets (dropTargets.cpp) ---
// The target registered for the window or its nearest ancestor, with one reference for the
// caller, and the window it is registered for; null when there is none.
IDropTarget* findDropTarget(HWND window, HWND* registeredFor);

} // namespace platform::user
