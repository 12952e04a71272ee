#pragma once

// The Qt window that shows one top-level window's pixels and hands its input to the window
// system. Lives on the backend thread only.

#include "platform/backend/backend.h"

#include <QBackingStore>
#include <QWindow>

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

    HWND handle_;
    bool managed_;
    QBackingStore store_;
    std::shared_ptr<internal::Surface> pixels_;
    uint64_t serial_ = 0;
    bool painted_ = true; // the pixels hold the window's painting
    QRect requested_;      // the geometry the window system last set
    // Activations of ours whose echo from the desktop is still to come: a window mapped and
    // then asked for sees an echo of each, and each must stay quiet, however late it comes.
    unsigned echoesAwaited_ = 0;
    // Of every surface: while any echo is on its way, the focus Qt names may be one it moves.
    static unsigned allEchoesAwaited_;
    void awaitEcho();
    void awaitEchoUnlessFocused();
};

} // namespace platform::backend
