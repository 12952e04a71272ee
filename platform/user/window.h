#pragma once

// Windows: classes, creation and destruction, procedures and subclassing, the window tree and
// z-order, styles, text, visibility and geometry.
//
// A window belongs to the thread that created it: its messages run there, and only that thread
// may destroy it. Any thread may post or send to it, invalidate it, move it or read its text.
//
// A window's rectangle holds its frame (the non-client area: borders, caption, edges and its own
// scroll bars, as its styles ask; see scrollBars.h) around its client area, which WM_NCCALCSIZE
// decides. The window system draws the frames of top-level windows too: the desktop adds none.
// Children lie in their parent's client area.

#include "platform/export.h"
#include "platform/types.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_GLOBALCLASS = 0x4000;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_CHILDWINDOW = WS_CHILD;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

// Extended window styles.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// The default position or size of a top-level window.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground; // erases the background in the default handling when set
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct WNDCLASSEXW {
    UINT cbSize; // sizeof(WNDCLASSEXW)
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

// A class name may be given as its atom: a "pointer" below 0x10000.
inline LPCWSTR MAKEINTATOM(ATOM atom)
{
    return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(atom));
}

// Class names are compared without regard to the case of ASCII letters, at most 256 characters.
PLATFORM_API ATOM RegisterClassW(const WNDCLASSW* windowClass);
PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// Refused (ERROR_CLASS_HAS_WINDOWS) while a window of the class exists.
PLATFORM_API BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
PLATFORM_API BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* out);
PLATFORM_API int GetClassNameW(HWND window, LPWSTR buffer, int size);

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// WS_CHILD needs a parent; without it, a given parent becomes the owner. For a child, `menu` is
// its control id. WM_NCCREATE answering 0 or WM_CREATE answering -1 fails the creation.
PLATFORM_API HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                                  int x, int y, int width, int height, HWND parent, HMENU menu,
                                  HINSTANCE instance, LPVOID param);
// Only the owner thread may destroy a window. Owned windows and children go with it: WM_DESTROY
// reaches the window before its children, WM_NCDESTROY the children first.
PLATFORM_API BOOL DestroyWindow(HWND window);
PLATFORM_API BOOL IsWindow(HWND window);

// Procedures.
PLATFORM_API LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam);
PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Window data. Offsets of 0 and up address the class's extra window bytes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

// WM_STYLECHANGING / WM_STYLECHANGED: wParam GWL_STYLE or GWL_EXSTYLE, lParam the styles.
struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};

// Setting GWLP_WNDPROC subclasses the window: the answer is the procedure it had.
PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
PLATFORM_API LONG SetWindowLongW(HWND window, int index, LONG value);
PLATFORM_API LONG GetWindowLongW(HWND window, int index);
PLATFORM_API int GetDlgCtrlID(HWND window);
PLATFORM_API DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);

// Text. GetWindowTextW asks a window of the calling thread with WM_GETTEXT; for a window of another
// thread it reads the stored text without sending, so it never waits for that thread.
PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
PLATFORM_API int GetWindowTextW(HWND window, LPWSTR buffer, int size);
PLATFORM_API int GetWindowTextLengthW(HWND window);
PLATFORM_API int InternalGetWindowText(HWND window, LPWSTR buffer, int size);

// The tree and the z-order (siblings are listed from the top).
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

PLATFORM_API HWND GetDesktopWindow();
PLATFORM_API HWND GetParent(HWND window); // the parent of a child, the owner of a pop-up
PLATFORM_API HWND SetParent(HWND window, HWND newParent);
PLATFORM_API HWND GetAncestor(HWND window, UINT flags);
PLATFORM_API HWND GetWindow(HWND window, UINT command);
PLATFORM_API HWND GetTopWindow(HWND window);
PLATFORM_API BOOL IsChild(HWND parent, HWND window);

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
PLATFORM_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM lParam);
PLATFORM_API BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);
PLATFORM_API BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC callback, LPARAM lParam);

// Visibility and state.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

// The answer is whether the window was visible before.
PLATFORM_API BOOL ShowWindow(HWND window, int command);
// Posts the change to the window's thread, which makes it while reading its queue.
PLATFORM_API BOOL ShowWindowAsync(HWND window, int command);
PLATFORM_API BOOL IsWindowVisible(HWND window); // the window and all its ancestors are shown
PLATFORM_API BOOL IsIconic(HWND window);
PLATFORM_API BOOL IsZoomed(HWND window);
// The answer is whether the window was disabled before.
PLATFORM_API BOOL EnableWindow(HWND window, BOOL enable);
PLATFORM_API BOOL IsWindowEnabled(HWND window);

// Geometry: a child's position is in its parent's client coordinates, a top-level window's in
// screen coordinates.
constexpr HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

// Sends WM_WINDOWPOSCHANGING (whose handler may change the WINDOWPOS) and WM_WINDOWPOSCHANGED,
// whose default handling sends WM_MOVE and WM_SIZE for what changed. Without SWP_NOACTIVATE a
// top-level window of the calling thread is activated.
PLATFORM_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                               UINT flags);
PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
PLATFORM_API BOOL BringWindowToTop(HWND window);
PLATFORM_API BOOL GetWindowRect(HWND window, LPRECT rect);  // screen coordinates
PLATFORM_API BOOL GetClientRect(HWND window, LPRECT rect);  // (0, 0) to the client size
PLATFORM_API BOOL ClientToScreen(HWND window, LPPOINT point);
PLATFORM_API BOOL ScreenToClient(HWND window, LPPOINT point);
// Null stands for the screen. The answer packs the horizontal offset into the low word and the
// vertical one into the high word.
PLATFORM_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// Turns a client rectangle into the window rectangle a window of these styles needs. Scroll
// bars are not counted; nor are menus, which windows do not have here.
PLATFORM_API BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
// The deepest visible, enabled window under a screen point.
PLATFORM_API HWND WindowFromPoint(POINT point);

// The window's shape (window coordinates; null: its rectangle). The window takes the region over:
// the handle must not be used afterwards. Answers 0 on failure.
PLATFORM_API int SetWindowRgn(HWND window, HRGN region, BOOL redraw);
// Copies the shape into `region` (an existing region); answers its complexity, or 0 (RGN_ERROR)
// for a window without a shape.
PLATFORM_API int GetWindowRgn(HWND window, HRGN region);

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition; // the restored rectangle; work-area coordinates for a top-level window
};
PLATFORM_API BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);

// Screen metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CYSMCAPTION = 51;
constexpr int SM_CXICON = 11; // the size icons are drawn at unless asked otherwise (32)
constexpr int SM_CYICON = 12;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXSMICON = 49; // 16
constexpr int SM_CYSMICON = 50;
PLATFORM_API int GetSystemMetrics(int index);
