#pragma once

// What a program on a test's X server shows, held against what its window system painted: the
// program's test build writes the pictures of its shown top-level windows on a line "picture
// <file>" (tests/support/windowPictures.h) and answers "picture <file> <windows>"; the screen is
// read back from the server and compared point for point where the windows are, the topmost
// window owning each point, and every window must stand where its X window stands.

#include "tests/support/rinkStation.h"
#include "tests/support/virtualDisplay.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

// What the window system painted of one shown top-level window.
struct Painted {
    int left = 0, top = 0, width = 0, height = 0;
    std::string title;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, rows top-down
};

// The test build's picture file: the topmost window first.
std::vector<Painted> readPictures(const std::string& bytes);

// How the screen compares with the windows' own pictures where the windows are.
struct Comparison {
    std::vector<Painted> windows;
    size_t compared = 0;
    size_t differing = 0;
    int x = -1, y = -1; // the first point that differs
    uint32_t shown = 0, painted = 0;
    std::string misplaced; // a window whose X window is elsewhere or of another size

    bool agrees() const { return !windows.empty() && compared > 0 && differing == 0 && misplaced.empty(); }
    std::string describe() const;
};

// Holds the program's pictures against the screen and the X windows' places.
class Screen {
public:
    // Both borrowed; they outlive the screen.
    Screen(VirtualDisplay& display, RinkStation& program) : display_(display), program_(program) {}

    Comparison compare();

    // Waits until the screen shows what the windows painted, with a window of that title among
    // them (any title when empty) and `count` windows in all.
    ::testing::AssertionResult agrees(size_t count, const std::string& title = "",
                                      std::chrono::milliseconds deadline = kDefaultDeadline);

    // The picture of the shown window of that title, valid until the next call; null when none.
    const Painted* window(const std::string& title);

private:
    VirtualDisplay& display_;
    RinkStation& program_;
    int serial_ = 0;
    std::vector<Painted> windows_;
};

} // namespace vtest
