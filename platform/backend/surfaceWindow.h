#pragma once

// The Qt window that shows one top-level window's pixels and hands its input to the window
// system. Lives on the backend thread only.

#include "platform/backend/backend.h"

#include <QBackingStore>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <deque>

namespace platform::backend {

class SurfaceWindow : public QWindow {
public:
    // `managed`: a window manager frames and stacks the windows. The offscreen and minimal
    // platforms have none: their pretended frames would only shift the windows.
    SurfaceWindow(HWND window, bool managed);
    ~SurfaceWindow() override;

    // Applies a newer state; older ones are ignored.
    void apply(const SurfaceState& state);
    // Copies the given part of the pixels into the backing store and shows it.
    void present(const QRect& dirty);
    void requestActivation();
    void raiseOnDesktop();

    HWND handle() const { return handle_; }
    // A focus change the window system asked for itself is not reported back to it.
    bool takeQuietActivation();

protected:
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void reportGeometry();
    // Makes the backing store at the size of the pixels and writes it once, without showing it.
    void prepareStore();

    HWND handle_;
    bool managed_;
    QBackingStore store_;
    std::shared_ptr<internal::Surface> pixels_;
    uint64_t serial_ = 0;
    bool painted_ = true; // the pixels hold the window's painting
    QRect requested_;      // the geometry the window system last set
    // Activations of ours whose echo from the desktop is still to come, by the time each is due:
    // a window mapped and then asked for sees an echo of each, and each stays quiet. An echo that
    // has not come within a short bound never comes (a desktop that does not activate a tool
    // window it maps): it is forgotten, so the next activation the desktop makes (Alt+Tab, a
    // click) is reported.
    std::deque<std::chrono::steady_clock::time_point> echoesDue_;
    QTimer echoTimer_; // forgets the echoes that are late
    void awaitEcho();
    void awaitEchoUnlessFocused();
    void forgetLateEchoes();
    // Of every surface: while any echo is on its way, the focus Qt names may be one it moves.
    static bool anyEchoAwaited();
};

} // namespace platform::backend
