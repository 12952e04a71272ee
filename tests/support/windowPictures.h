#pragma once

// What the window system painted of a program's shown top-level windows, written by the program's
// test build for a desktop test to hold against the screen (screenPictures.h reads it back): per
// window, the topmost first, a line "window <left> <top> <width> <height> <title>" (its screen
// rectangle and caption) and its pixels, 4 bytes each (0x00RRGGBB, least significant first),
// rows from the top. Any thread may write it.

#include "platform/sys/osText.h"
#include "platform/user/capture.h"
#include "platform/user/window.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace vtest {

// Writes the pictures to `path` whole (through a file beside it); the number of windows.
inline size_t writeWindowPictures(const std::string& path)
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            if (IsWindowVisible(window) && !IsIconic(window))
                reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    const std::string part = path + ".part";
    size_t written = 0;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        for (HWND h : windows) {
            RECT r;
            const std::optional<platform::Pixels> p = platform::captureWindow(h);
            if (!p || !GetWindowRect(h, &r))
                continue;
            char16_t title[256] = {};
            GetWindowTextW(h, title, 256);
            out << "window " << r.left << ' ' << r.top << ' ' << p->width << ' ' << p->height << ' '
                << platform::toOsText(title) << '\n';
            for (uint32_t v : p->data) {
                const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), 0};
                out.write(bytes, 4);
            }
            ++written;
        }
    }
    std::rename(part.c_str(), path.c_str());
    return written;
}

} // namespace vtest
