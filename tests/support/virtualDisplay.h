#pragma once

// An X server of the test's own (Xvfb, on a display number it chooses, with no window manager)
// for the tests that run the real program in a process of its own: what the program shows is read
// back from the server; the test clicks and types through the server's test extension, as a user's
// mouse and keyboard would, covers windows with one of its own and moves or sizes them as a
// desktop does; and the program is asked to close its window the way a desktop's close box asks.
// The test's connection stays open throughout, so the server keeps its keyboard layout.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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
    // Ends the server at once, as a display that died: the programs on it lose their connection.
    // Nothing of the display answers afterwards.
    void kill();
    // ":N", for the DISPLAY of a program started on the server.
    const std::string& name() const { return name_; }

    // A shown top-level window whose title is `title`; 0 when there is none.
    uint32_t findWindow(const std::string& title);

    // The shown top-level windows, the bottom of the stack first.
    struct Window {
        uint32_t id = 0;
        int x = 0, y = 0, width = 0, height = 0;
        std::string title;
    };
    std::vector<Window> shownWindows();

    // The screen's pixels, 0x00RRGGBB, rows top-down, read straight from the root window: what
    // a person sees. (xwd reads the windows that share a colour map, as all of a Qt program's
    // do, from the lowest of them, and so shows a dialog over the main window black.)
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };
    std::optional<Picture> capture();

    // How many programs have top-level windows on the server, shown or not, the test's own
    // aside: a program counts from its first window on (Qt makes some as it connects).
    size_t programs();

    // The window that has the keyboard's focus; 0 when none has.
    uint32_t inputFocus();

    // The window that `window` is kept above (its WM_TRANSIENT_FOR); 0 when none.
    uint32_t transientFor(uint32_t window);

    // Asks the window's program to close the window (WM_DELETE_WINDOW).
    bool requestClose(uint32_t window);
    // Moves and sizes a window as a desktop would.
    bool configure(uint32_t window, int x, int y, int width, int height);

    // A left click at the point, as the user's mouse makes it; the server makes it `after` it
    // handled what was asked before (the time between two taps, kept by the server).
    bool click(int x, int y, std::chrono::milliseconds after = std::chrono::milliseconds(0));
    // Presses the keys (X key codes) in order and releases them in reverse, as a user's
    // keyboard does for a combination.
    bool pressKeys(std::initializer_list<uint8_t> keycodes);
    // The server's keyboard layout, set by the system's tool ("de", "fr"...).
    bool setKeyboardLayout(const std::string& layout);

    // A window of the test's own over the given area, in one colour, shown when this returns;
    // uncover() takes it away again.
    uint32_t cover(int x, int y, int width, int height, uint32_t color);
    void uncover(uint32_t window);

private:
    uint32_t atom(const char* name);
    // Waits until the server has handled every request sent so far.
    bool sync();

    int server_ = -1;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace vtest
