#pragma once

// An X server of the test's own (Xvfb, on a display number it chooses) for the tests that run the
// real program in a process of its own: what the program shows is read back from the server, and
// the program is asked to close its window the way a desktop's close box asks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace vtest {

class VirtualDisplay {
public:
    // Starts the server with one screen of w x h pixels and connects to it; ready() tells
    // whether that worked.
    VirtualDisplay(int w, int h);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ready() const { return connection_ != nullptr; }
    // ":N", for the DISPLAY of a program started on the server.
    const std::string& name() const { return name_; }

    // A shown top-level window whose title is `title`; 0 when there is none.
    uint32_t findWindow(const std::string& title);

    // The screen's pixels, 0x00RRGGBB, rows top-down.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };
    std::optional<Picture> capture();

    // Asks the window's program to close the window (WM_DELETE_WINDOW).
    bool requestClose(uint32_t window);

private:
    uint32_t atom(const char* name);

    int server_ = -1;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace vtest
