#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/core/vObject.h"
#include "framework/win/forward.h"
#include "framework/win/vFont.h"
#include "framework/win/vIcon.h"
#include "framework/win/vPixmap.h"
#include "framework/win/vRect.h"
#include "framework/win/vRegion.h"
#include "platform/types.h"
#include "platform/user/window.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vwin {

class vDropEvent;
class vKeyEvent;
class vMouseEvent;
class vWheelEvent;

// Bits of the flag word given to the widget constructors and to vWidget::setFlags. Bits 0 to 15
// are the widgets' own (a label keeps its text alignment there).
namespace widgetFlag {
constexpr uint32_t visible = 0x10000;
constexpr uint32_t disabled = 0x20000;
constexpr uint32_t caption = 0x40000;
constexpr uint32_t systemMenu = 0x80000;
constexpr uint32_t popup = 0x100000;
constexpr uint32_t sizingFrame = 0x200000;
constexpr uint32_t border = 0x400000;
constexpr uint32_t sunken = 0x800000;
constexpr uint32_t topLevel = 0x1000000; // a given parent becomes the owner
constexpr uint32_t boxes = 0x2000000;    // minimise and maximise
constexpr uint32_t transparent = 0x4000000;
constexpr uint32_t toolWindow = 0x8000000;
constexpr uint32_t alwaysOnTop = 0x10000000;
constexpr uint32_t ownDC = 0x20000000;
constexpr uint32_t tabStop = 0x40000000;
constexpr uint32_t doNotCreate = 0x80000000;
// Without a flag word: a tab stop for a child; for a top-level window a sizable one with
// caption, system menu and boxes, drawing on a device context of its own.
constexpr uint32_t childDefaults = 0x50000000;
constexpr uint32_t topLevelDefaults = 0x222C0000;
} // namespace widgetFlag

// The base of every window of the system: one object owns (or wraps) one window, registers a
// private window class for it, receives all of its messages through one window procedure and
// turns them into the virtual event operations below.
//
// A window belongs to the thread that created it, and so do its events. Other threads may post
// and send to a widget (postUserEvent, sendUserEvent, postEvent, sendEvent), ask it to update,
// read its caption and query its state; everything else is for the owning thread.
//
// The object behind a window is found through the window's user data, and only while it is a
// live widget: the window is destroyed, or given back its own procedure, before the object goes.
class V_EXPORT vWidget : public vcore::vObject {
public:
    // A top-level window.
    vWidget();
    // `parent` is borrowed: its window becomes this window's parent (or, with the top-level
    // bit, its owner); `name` is copied and becomes the window text.
    vWidget(vWidget* parent, const char16_t* name);
    vWidget(vWidget* parent, const char16_t* name, uint32_t flags);
    // A flag word of 0 takes the defaults above, as `parentWindow` decides.
    vWidget(const char16_t* name, uint32_t flags, HWND parentWindow);
    // Wraps an existing window without touching it: never destroyed, procedure and user data
    // left alone. For temporary views of other windows.
    explicit vWidget(HWND window);
    // The copy refers to the same window, but as a wrapper: only the original destroys it.
    vWidget(const vWidget& other);
    vWidget& operator=(const vWidget& other);
    ~vWidget() override;

    // Events of the window's messages (vWidget_events.cpp); true when handled, with `result`
    // the window procedure's answer.
    virtual bool winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The window (vWidget.cpp).
    virtual void create();
    virtual void destroy();
    // Takes over an existing window (never destroyed by this widget); with `subclass` its
    // messages reach this widget.
    virtual void attach(HWND window, bool subclass);
    virtual void activate();
    virtual void show(bool b = true);
    virtual void hide(bool b = true);

    // Repainting (vWidget_redraw.cpp).
    virtual void update(int x, int y, int w, int h);
    virtual void update();
    virtual void repaint(int x, int y, int w, int h);
    virtual void repaint();
    virtual void invalidate(int x, int y, int w, int h);
    virtual void invalidate();
    // `rect` (borrowed) in client coordinates (null: the client area), `flags` those of
    // RedrawWindow. A see-through window hands the redraw to its first ancestor that is not.
    virtual void redraw(vRect* rect, int flags, HWND window);

    // Geometry (vWidget_geometry.cpp).
    virtual void adjustSize(int& x, int& y, int& w, int& h);
    virtual void setTotalGeometry(int x, int y, int w, int h);
    virtual void move(int x, int y, bool client);
    virtual void resize(int w, int h);
    virtual void setGeometry(int x, int y, int w, int h);
    virtual void setCaption(const char* text);
    virtual void setCaption(const char16_t* text);
    virtual vcore::str caption();
    // Screen coordinates; the answer of WM_NCHITTEST (vWidget_background.cpp).
    virtual int hitTest(int x, int y);
    // The scroll code of a WM_HSCROLL or WM_VSCROLL applied to the bar; the new position in the
    // caller's units (vWidget_scroll.cpp).
    virtual int scrollCommand(int bar, int code);
    virtual void setUpdatesEnabled(bool on);

    // Event operations; what the defaults do is in vWidget_events.cpp.
    virtual void upgrade();
    virtual void createEvent();
    virtual void destroyEvent();
    // True lets the window close.
    virtual bool closeEvent();
    virtual void paintEvent(vPainter& painter);
    virtual void eraseEvent(vPainter& painter, const vRect& area);
    virtual void mouseEvent(vMouseEvent& e);
    virtual void wheelEvent(vWheelEvent& e);
    virtual void keyEvent(vKeyEvent& e);
    virtual void focusInEvent(HWND lost);
    virtual void focusOutEvent(HWND gets);
    // True when the widget set the cursor itself.
    virtual bool cursorInEvent(HWND window);
    virtual void showEvent(bool shown);
    virtual void resizeEvent(int w, int h);
    virtual void moveEvent(int x, int y);
    // WM_USER + n, from any thread; true when handled. A heap object posted along belongs to
    // the handler.
    virtual bool userEvent(int n, WPARAM wParam, LPARAM lParam);
    virtual void scrollEvent(int bar, int position);
    virtual void enterEvent();
    virtual void leaveEvent();
    virtual void toolTipEvent();
    virtual void timerEvent(char id);
    virtual void controlCommand(int code);
    // May store a brush handle in `result` for the control to paint with.
    virtual void controlPaint(vPainter& painter, LRESULT& result);
    virtual void drawItem(vPainter& painter, const vRect& rect, int item, int state);
    virtual void menuSelect(int index, HMENU menu);
    // Drags over the window, once it accepts drops (vWidget_drops.cpp). By default each goes on
    // to every child widget under the cursor; a leaving drag to every child widget.
    virtual void dragEnterEvent(vDropEvent& e);
    virtual void dragOverEvent(vDropEvent& e);
    virtual void dragLeaveEvent(vDropEvent& e);
    virtual void dropEvent(vDropEvent& e);

    // Construction and the window's life (vWidget.cpp).
    void construct(uint32_t flags);
    // Moves the window under another parent; true.
    bool reparent(HWND newParent, bool takeFont);
    // A temporary wrapper of the parent window.
    vWidget parent() const;
    HWND winId() const { return _window.load(); }
    bool setStyle(DWORD style);
    bool setExStyle(DWORD exStyle);
    DWORD style() const;
    DWORD exStyle() const;
    // Styles from the flag word as they apply to a window that exists.
    bool setFlags(uint32_t flags);
    void maximize();
    void minimize();
    void raise();
    void raiseTopMost();
    void raiseNoTopMost();
    // Directly below `w`; at the bottom for null.
    void stackUnder(HWND w);
    bool isVisible() const;
    bool isShown() const { return isVisible(); }
    bool isMinimized() const;
    bool isMaximized() const;
    bool isEnabled() const;
    bool isValid() const;
    bool isChild(HWND w) const;
    bool isBehind(HWND w) const;
    // Any thread.
    bool isGuiThread() const;
    // The answer is whether the window was disabled before.
    bool enable(bool b = true);
    bool disable(bool b = true) { return enable(!b); }

    // Running (vWidget_run.cpp).
    // Sends the close message; the main window ends the message loop also when it stays open.
    bool close();
    // The next (or previous) tab stop among the siblings, else among the children.
    HWND nextTabWidget(bool forward);
    // Identifiers 1 to 255; 0 sets no timer.
    int startTimer(char id, int ms);
    bool killTimer(char id);
    // Identifiers 1 to 254.
    void killTimers();
    // Any thread: WM_USER + n with two pointer-sized values. A send answers false when the
    // window or its thread is gone.
    bool postUserEvent(int n, WPARAM wParam, LPARAM lParam);
    bool sendUserEvent(int n, WPARAM wParam, LPARAM lParam);
    bool postEvent(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT sendEvent(UINT message, WPARAM wParam, LPARAM lParam);
    // From now on `w` (borrowed) receives this window's messages; should `w` go first, the window
    // lets go of it.
    void setMessageDrain(vWidget* w);
    // Runs the window until a result of -1 or more is set (or the window goes); with
    // `exclusive`, input to other windows is dropped meanwhile.
    int showModal(bool topMost, bool exclusive);
    void setModalResult(int result) { _modalResult = result; }
    int modalResult() const { return _modalResult; }

    // Mouse and wheel (vWidget_mouse.cpp). `owned` events are freed at the end; 0, or -1 for a
    // null event.
    int _internalMouseEvent(vMouseEvent* e, bool owned);
    int _internalWheelEvent(vWheelEvent* e, bool owned);
    int _internalMouseLeave();
    // Sends the event as a mouse message to `target`, or to the parent window for null; true
    // when the receiver answered 0.
    bool sendMouse(vMouseEvent& e, HWND target);
    void setEnableLeave(bool on) { _leaveTracking = on; }
    void setDefaultCursor(const char* id) { _defaultCursor = id; }
    const char* defaultCursor() const { return _defaultCursor; }

    // Geometry (vWidget_geometry.cpp).
    int width() const;
    int height() const;
    int totalWidth() const;
    int totalHeight() const;
    int x() const;
    int y() const;
    int screenX() const;
    int screenY() const;
    vRect clientRect() const;
    vRect windowRect() const;
    vRect updateRect() const;
    vRect geometry() const;
    void showFullScreen(bool show);
    void showNormal();
    bool isFullScreen() const { return _normalRect.right > 0; }
    // Below 0 the monitor under the cursor, 0 the primary one, n the n-th of the system's list.
    void setToMonitor(int n);

    // Background and shape (vWidget_background.cpp).
    void setEraseMode(int mode);
    int eraseMode() const { return _eraseMode; }
    void setEraseColor(uint32_t color);
    uint32_t eraseColor() const { return _eraseColor; }
    vPixmap& pixmap() { return _erasePixmap; }
    void setErasePixmap(vPixmap& p, bool tiled);
    void setOrigin(HWND w);
    // The window takes the region over.
    void setMask(HRGN region);
    vRegion mask() const;
    void maskClients();

    // Scroll bars, bar 0 horizontal, 1 vertical (vWidget_scroll.cpp).
    int setScrollBar(int bar, bool show, int range, int page, int pos, bool redraw);
    int scroll(int bar, int pos);
    int scrollPos(int bar, int* range = nullptr, int* page = nullptr);

    // Text, font, icon, cursor, focus, clipboard (vWidget_appearance.cpp).
    int setFont(HFONT f);
    // The font's handle moves to the widget, which does not own it either.
    int attachFont(vFont& f);
    vFont& font() { return _font; }
    vIcon icon() const;
    bool setIcon(HICON icon);
    static bool showCursor(bool show);
    static void setCursor(const char* id);
    void grabMouse();
    static void releaseMouse();
    bool hasMouse() const;
    void setFocus();
    static void clearFocus();
    bool hasFocus() const;
    bool copyToClipboard(const char16_t* text);

    // Drops (vWidget_drops.cpp): registers a drop target for the window, or revokes it.
    void setAcceptDrops(bool accept);
    bool acceptDrops() const { return _acceptingDrops; }

    // The window procedure of every widget's window.
    static LRESULT static_winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The live widget whose window `window` is (borrowed, alive while its window is); null for
    // any other window.
    static vWidget* widgetOf(HWND window);

protected:
    // The procedure the widget leaves a message to.
    LRESULT defWinProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Styles from the flag word at construction (`constructing`) or for setFlags.
    void stylesFromFlags(uint32_t flags, bool constructing);
    // The paint and key paths of winEvent (vWidget_events.cpp).
    void paintPath();
    void keyPath(UINT message, WPARAM wParam, LPARAM lParam);
    void printPath(HDC dc, LPARAM flags);
    // The erase mode and the see-through style that goes with it.
    void applyEraseMode(int mode);

    std::atomic<HWND> _window{nullptr};
    UINT _classStyle = 0;
    DWORD _style = 0;
    DWORD _exStyle = 0;
    HWND _parentWindow = nullptr;
    vWidget* _parentWidget = nullptr;
    HWND _origin = nullptr;
    bool _attached = false;
    vcore::str _name;
    vcore::str _className{static_cast<uint32_t>(256)};
    int _eraseMode = 15;
    uint32_t _eraseColor = 0;
    vPixmap _erasePixmap;
    vFont _font;
    RECT _normalRect{0, 0, -1, 0};
    DWORD _normalStyle = 0;
    int _modalResult = -2;
    WNDPROC _previousProc = nullptr;
    bool _hovering = false;
    bool _updatesDisabled = false;
    bool _inResize = false;
    bool _leaveTracking = false;
    HWND _closingWindow = nullptr;
    double _horizontalScale = 1.0;
    double _verticalScale = 1.0;
    bool _acceptingDrops = false;
    const char* _defaultCursor;

private:
    void initFields();
    void copyFields(const vWidget& other);
    // Windows whose messages drain into this widget: they are unbound when it goes.
    std::vector<HWND> _drained;
};

} // namespace vwin
