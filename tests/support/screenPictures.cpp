/*
 * Checks that what the X display shows is what the program under test says it painted. The program
 * writes its windows' pictures to a file on request; these are laid over each other as on the
 * screen and compared point by point with a capture of the display. Screen::agrees() repeats that
 * until it matches or time runs out.
 */
#include "tests/support/screenPictures.h"

#include <cstdio>
#include <optional>
#include <sstream>

namespace vtest {

// Each record is a line "window left top width height title" and then four bytes a pixel, row by
// row. Reading stops at the first malformed or cut-off record and returns the complete ones before
// it.
std::vector<Painted> readPictures(const std::string& bytes)
{
    std::vector<Painted> out;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            break;
        std::istringstream line(bytes.substr(at, end - at));
        std::string word;
        Painted p;
        line >> word >> p.left >> p.top >> p.width >> p.height;
        if (word != "window" || !line || p.width < 0 || p.height < 0)
            break;
        // The title is the rest of the line, so it may contain spaces.
        std::getline(line >> std::ws, p.title);
        at = end + 1;
        const size_t count = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
        if (bytes.size() - at < count * 4)
            break;
        p.pixels.resize(count);
        // The lowest byte comes first and the fourth is skipped: 10 20 30 FF becomes 0x302010.
        for (size_t i = 0; i < count; ++i, at += 4)
            p.pixels[i] = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                          static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16;
        out.push_back(std::move(p));
    }
    return out;
}

// The text is cut at 255 characters; misplaced stands last, so a long list loses its end and the
// counts stay.
std::string Comparison::describe() const
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "%zu windows, %zu of %zu pixels differ, first at (%d, %d): shown %06X, painted %06X. %s",
                  windows.size(), differing, compared, x, y, shown, painted, misplaced.c_str());
    return text;
}

Comparison Screen::compare()
{
    Comparison c;
    // A new number for each call keeps the wait below from matching the answer to an earlier
    // request.
    const std::string file = "pictures-" + std::to_string(++serial_) + ".bin";
    const std::string answer = "picture " + file + " ";
    if (!program_.send("picture " + file) ||
        !waitFor([&] { return program_.output().find(answer) != std::string::npos || !program_.running(); }))
        return c;
    c.windows = readPictures(program_.file(file));
    std::remove((program_.directory() + "/" + file).c_str());
    // Captured only after the program has answered; without a capture the result has windows but
    // no compared pixels.
    const std::optional<VirtualDisplay::Picture> screen = display_.capture();
    if (!screen)
        return c;
    for (const Painted& p : c.windows) {
        bool found = false;
        for (const VirtualDisplay::Window& w : display_.shownWindows())
            found = found || (w.title == p.title && w.x == p.left && w.y == p.top && w.width == p.width &&
                              w.height == p.height);
        if (!found)
            c.misplaced += "no X window \"" + p.title + "\" at its place; ";
    }
    // The topmost window owns each point: later (lower) windows only fill what is left.
    std::vector<const uint32_t*> owner(static_cast<size_t>(screen->width) * screen->height, nullptr);
    for (const Painted& p : c.windows)
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int sx = p.left + x;
                const int sy = p.top + y;
                if (sx < 0 || sy < 0 || sx >= screen->width || sy >= screen->height)
                    continue;
                // A reference to the slot, so the first window to reach a point keeps it. The
                // pointers lead into c.windows, which must not change while owner is in use.
                const uint32_t*& o = owner[static_cast<size_t>(sy) * screen->width + sx];
                if (!o)
                    o = &p.pixels[static_cast<size_t>(y) * p.width + x];
            }
    for (int y = 0; y < screen->height; ++y)
        for (int x = 0; x < screen->width; ++x) {
            const uint32_t* o = owner[static_cast<size_t>(y) * screen->width + x];
            // Points that no window covers are background and are not counted.
            if (!o)
                continue;
            ++c.compared;
            if (screen->at(x, y) == (*o & 0xFFFFFF))
                continue;
            if (c.differing++ == 0) {
                c.x = x;
                c.y = y;
                c.shown = screen->at(x, y);
                c.painted = *o & 0xFFFFFF;
            }
        }
    return c;
}

::testing::AssertionResult Screen::agrees(size_t count, const std::string& title, std::chrono::milliseconds deadline)
{
    // Kept outside the lambda so that a failure describes the last attempt. An empty title asks
    // for no particular window, while the count must match exactly.
    Comparison last;
    const bool ok = waitFor([&] {
        last = compare();
        bool titled = title.empty();
        for (const Painted& p : last.windows)
            titled = titled || p.title == title;
        return last.agrees() && last.windows.size() == count && titled;
    }, deadline);
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << last.describe();
}

const Painted* Screen::window(const std::string& title)
{
    // Stored in the member so that the returned pointer outlives this call; the next call replaces
    // the pictures and invalidates it.
    windows_ = compare().windows;
    for (const Painted& p : windows_)
        if (p.title == title)
            return &p;
    return nullptr;
}

} // namespace vtest
