// The one addition of the cutter's test build (BriscoTouch): lines on standard input play the
// video operator.
//   "press <caption>"     a left click on the middle of the shown button with that caption;
//   "key <name>"          a key press and release, with "Ctrl+", "Shift+" and "Alt+" before the
//                         name held around it ("Pause", "F12", "Space", "Escape", "Ctrl+E", "D");
//   "answer yes|no"       once a question of the cutter is shown, its mnemonic Y or N;
//   "look element <n>"    the colour most of element button n shows (six hex digits) and its name;
//   "look connection"     the connection label's text;
//   "picture <file>"      what the window system painted of the shown top-level windows
//                         (tests/support/windowPictures.h), then "picture <file> <windows>";
//   "where <caption>"     the screen rectangle of the shown button with that caption, the main
//                         window's or the question's ("&No"), once it shows:
//                         "where <caption> <l> <t> <r> <b>".
// What "look" reads of the window's objects is read on this thread: the test asks only once the
// cutter has acted on what it waits for.
// Input goes in through the window system's inbound path, where the desktop's clicks and keys
// come in, so the cutter handles it as a user's. Every line is echoed on standard output with
// what it did, or why it did nothing. The shipped program has no such channel.
//
// A thread started with the program reads the lines; the inbound calls and the window records
// it reads may be used from any thread.

#include "brisco/dvCutter.h"
#include "brisco/elem_button.h"
#include "brisco/elem_combo.h"
#include "framework/win/app.h"
#include "framework/win/vLabel.h"
#include "platform/sys/osText.h"
#include "platform/user/capture.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"
#include "platform/user/window.h"
#include "tests/support/windowPictures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::inbound::MouseButton;
using platform::inbound::Press;

// A question or a button shows within this; a line waiting for one gives up after it.
constexpr std::chrono::seconds kQuestionWait{30};

void echo(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

HWND mainWindow()
{
    while (!vwin::mainWidget())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return vwin::mainWidget();
}

struct search {
    std::u16string caption;
    HWND found = nullptr;
};

BOOL byCaption(HWND w, LPARAM p)
{
    auto* s = reinterpret_cast<search*>(p);
    char16_t text[256] = {};
    GetWindowTextW(w, text, 256);
    if (s->caption == text && IsWindowVisible(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

void press(const std::string& caption)
{
    // A button the cutter has just shown shows once its window's messages are handled.
    search s{platform::fromOsText(caption.c_str())};
    const auto until = std::chrono::steady_clock::now() + kQuestionWait;
    EnumChildWindows(mainWindow(), byCaption, reinterpret_cast<LPARAM>(&s));
    while (!s.found && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EnumChildWindows(mainWindow(), byCaption, reinterpret_cast<LPARAM>(&s));
    }
    RECT r{};
    if (!s.found || !GetWindowRect(s.found, &r)) {
        echo("press " + caption + ": no such button shown");
        return;
    }
    // Two presses in a row land apart: the second of two quick presses on one spot would be a
    // double click, which a push button does not take.
    static bool left = false;
    left = !left;
    const int x = r.left + (r.right - r.left) * (left ? 1 : 2) / 3;
    const int y = (r.top + r.bottom) / 2;
    platform::inbound::mouseButton(x, y, MouseButton::Left, Press::Down);
    platform::inbound::mouseButton(x, y, MouseButton::Left, Press::Up);
    echo("press " + caption + " at " + std::to_string(x) + " " + std::to_string(y));
}

std::optional<UINT> keyOf(const std::string& name)
{
    static const std::map<std::string, UINT> named = {
        {"Pause", VK_PAUSE},   {"Escape", VK_ESCAPE}, {"Space", VK_SPACE},   {"Up", VK_UP},
        {"Down", VK_DOWN},     {"Left", VK_LEFT},     {"Right", VK_RIGHT},   {"PageUp", VK_PRIOR},
        {"PageDown", VK_NEXT}, {"Home", VK_HOME},     {"End", VK_END},       {"Insert", VK_INSERT},
        {"Delete", VK_DELETE}, {"Return", VK_RETURN},
    };
    if (auto it = named.find(name); it != named.end())
        return it->second;
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return static_cast<UINT>(name[0]);
    if (name.size() >= 2 && name[0] == 'F') {
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12)
            return VK_F1 + static_cast<UINT>(n - 1);
    }
    return std::nullopt;
}

void key(const std::string& name)
{
    std::string rest = name;
    std::vector<UINT> held;
    for (const auto& [prefix, vk] : {std::pair<std::string, UINT>{"Ctrl+", VK_CONTROL}, {"Shift+", VK_SHIFT},
                                     {"Alt+", VK_MENU}}) {
        if (rest.rfind(prefix, 0) == 0) {
            held.push_back(vk);
            rest = rest.substr(prefix.size());
        }
    }
    const std::optional<UINT> vk = keyOf(rest);
    if (!vk) {
        echo("key " + name + ": no such key");
        return;
    }
    mainWindow();
    for (UINT h : held)
        platform::inbound::key(h, Press::Down);
    platform::inbound::key(*vk, Press::Down);
    platform::inbound::key(*vk, Press::Up);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        platform::inbound::key(*it, Press::Up);
    echo("key " + name);
}

// A shown top-level window titled "Brisco": one of the cutter's questions.
HWND question()
{
    search s{u"Brisco"};
    EnumWindows(byCaption, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

void answer(const std::string& what)
{
    const auto until = std::chrono::steady_clock::now() + kQuestionWait;
    HWND shown = nullptr;
    while (!(shown = question()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!shown) {
        echo("answer " + what + ": no question shown");
        return;
    }
    const UINT vk = what == "yes" ? 'Y' : 'N';
    platform::inbound::key(vk, Press::Down);
    platform::inbound::key(vk, Press::Up);
    echo("answer " + what);
}

void where(const std::string& caption)
{
    // A button the cutter has just shown shows once its window's messages are handled.
    search s{platform::fromOsText(caption.c_str())};
    const auto until = std::chrono::steady_clock::now() + kQuestionWait;
    for (;;) {
        EnumChildWindows(mainWindow(), byCaption, reinterpret_cast<LPARAM>(&s));
        if (HWND q = question(); !s.found && q)
            EnumChildWindows(q, byCaption, reinterpret_cast<LPARAM>(&s));
        if (s.found || std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    RECT r{};
    if (!s.found || !GetWindowRect(s.found, &r)) {
        echo("where " + caption + ": no such button shown");
        return;
    }
    echo("where " + caption + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
         std::to_string(r.right) + " " + std::to_string(r.bottom));
}

std::string textOf(const vcore::str& text)
{
    vcore::str copy(text);
    return copy.getStr();
}

void look(const std::string& what)
{
    auto* cutter = dynamic_cast<dvCutter*>(vwin::vWidget::widgetOf(mainWindow()));
    if (cutter && what == "connection") {
        echo("look connection \"" + textOf(cutter->connectionLabel()->text()) + "\"");
        return;
    }
    const int n = what.rfind("element ", 0) == 0 ? std::atoi(what.c_str() + 8) : 0;
    const elem_button* b = cutter ? cutter->elements().item(n) : nullptr;
    const std::optional<platform::Pixels> p = b ? platform::captureWindow(b->winId()) : std::nullopt;
    if (!p || p->data.empty()) {
        echo("look " + what + ": nothing to look at");
        return;
    }
    std::map<uint32_t, size_t> counts;
    for (uint32_t v : p->data)
        ++counts[v & 0xFFFFFF];
    uint32_t most = 0;
    size_t best = 0;
    for (const auto& [colour, count] : counts) {
        if (count > best) {
            best = count;
            most = colour;
        }
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", most);
    echo("look " + what + " " + hex + " name \"" + textOf(b->name()) + "\"");
}

void readLines()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("press ", 0) == 0)
            press(line.substr(6));
        else if (line.rfind("key ", 0) == 0)
            key(line.substr(4));
        else if (line.rfind("answer ", 0) == 0)
            answer(line.substr(7));
        else if (line.rfind("look ", 0) == 0)
            look(line.substr(5));
        else if (line.rfind("where ", 0) == 0)
            where(line.substr(6));
        else if (line.rfind("picture ", 0) == 0)
            echo(line + " " + std::to_string(vtest::writeWindowPictures(line.substr(8))));
    }
}

[[maybe_unused]] const bool started = [] {
    std::thread(readLines).detach();
    return true;
}();

} // namespace
