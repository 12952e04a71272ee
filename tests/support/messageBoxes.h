#pragma once

// Message boxes (platform/user/messageBox.h) as a user meets them: found by their title among
// the process's top-level windows, read, and answered with a click on their "OK" button.

#include "platform/user/inbound.h"
#include "platform/user/window.h"

#include <string>

namespace vtest {

// The shown top-level window of the process whose caption is `title`; null when there is none.
inline HWND findMessageBox(const std::u16string& title)
{
    struct Search {
        std::u16string title;
        HWND found = nullptr;
    } search{title, nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            char16_t caption[256] = {};
            GetWindowTextW(w, caption, 256);
            if (IsWindowVisible(w) && s->title == caption) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The box's child window with the text `text` ("OK"); null when there is none.
inline HWND messageBoxButton(HWND box, const std::u16string& text = u"OK")
{
    struct Search {
        std::u16string text;
        HWND found = nullptr;
    } search{text, nullptr};
    EnumChildWindows(
        box,
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            char16_t caption[64] = {};
            GetWindowTextW(w, caption, 64);
            if (s->text == caption) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The box's text: the caption of its child window with the id 0xFFFF; empty when it has none.
inline std::u16string messageBoxText(HWND box)
{
    struct Search {
        std::u16string text;
    } search;
    EnumChildWindows(
        box,
        [](HWND w, LPARAM p) -> BOOL {
            if (GetWindowLongPtrW(w, GWLP_ID) != 0xFFFF)
                return TRUE;
            char16_t text[1024] = {};
            GetWindowTextW(w, text, 1024);
            reinterpret_cast<Search*>(p)->text = text;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.text;
}

// Presses and releases the left button over the middle of `window`; false for a window that is
// gone. Any thread may click.
inline bool clickOn(HWND window)
{
    RECT r{};
    if (!GetWindowRect(window, &r))
        return false;
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    platform::inbound::mouseButton(x, y, platform::inbound::MouseButton::Left, platform::inbound::Press::Down);
    platform::inbound::mouseButton(x, y, platform::inbound::MouseButton::Left, platform::inbound::Press::Up);
    return true;
}

} // namespace vtest
