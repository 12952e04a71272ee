#pragma once

// The video renderers' window: a window of its own class on a thread of its own, which shows
// the newest picture stretched to its client area and posts its mouse and key messages to the
// message drain. Its properties are set from any thread.

#include "platform/dshow/graph.h"
#include "platform/user/capture.h"

#include <memory>
#include <thread>

namespace platform::dshow {

class VideoWindow {
public:
    // Makes the window, hidden, as a top-level window of `width` × `height` client pixels.
    VideoWindow(int width, int height);
    ~VideoWindow();
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;

    // Null when the window could not be made, or was destroyed with a former parent.
    HWND hwnd() const;

    // Pictures: 0x00RRGGBB, rows top-down.
    void show(Pixels picture);
    Pixels picture() const;
    LONG shown() const;

    // IVideoWindow, its results as the interface tells.
    HRESULT setOwner(OAHWND owner);
    HRESULT owner(OAHWND* owner) const;
    HRESULT setDrain(OAHWND drain);
    HRESULT drain(OAHWND* drain) const;
    HRESULT setStyle(LONG style);
    HRESULT style(LONG* style) const;
    HRESULT setVisible(LONG visible);
    HRESULT visible(LONG* visible) const;
    enum class Edge { Left, Top, Width, Height };
    HRESULT setEdge(Edge edge, LONG value);
    HRESULT edge(Edge edge, LONG* value) const;

    // What the window's procedure and its thread share with the renderer.
    struct Shared;

private:
    void run(int width, int height);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace platform::dshow
