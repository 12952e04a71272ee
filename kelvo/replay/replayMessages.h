#pragma once

#include "framework/core/alist.h"
#include "framework/core/str.h"
#include "framework/win/forward.h"

#include <cstdint>

// The short texts a replay object shows under its video ("Judges panel is locked.",
// "HURRY UP!"), the newest first, no two equal without regard to case; and the coloured bands
// that show them at the bottom of its window.
//
// Each band takes a tenth of the window's height. At most nine bands are shown, the newest, so
// the video above them keeps at least a tenth of the height however many texts arrive.
class replayMessages {
public:
    static constexpr uint32_t maxBands = 9;

    replayMessages() = default;
    replayMessages(const replayMessages&) = delete;
    replayMessages& operator=(const replayMessages&) = delete;

    // Puts the text in front, after taking out every text equal to it without regard to case.
    void add(const vcore::str& text);
    // Takes out every text equal to it without regard to case; true when one went.
    bool remove(const char16_t* text);
    // Takes out every text whose first characters are `prefix` without regard to case.
    bool removeStarting(const char16_t* prefix);
    // Takes out every text but those equal to `text` without regard to case.
    void keepOnly(const char16_t* text);
    void clear();

    uint32_t count() const { return _texts.count(); }
    // Text i, the newest at 0; null out of range.
    const vcore::str* text(uint32_t i) const { return _texts[i]; }

    static int bandHeight(int windowHeight) { return windowHeight > 0 ? windowHeight / 10 : 0; }
    uint32_t shownBands() const { return count() < maxBands ? count() : maxBands; }
    // What is left to the video above the shown bands; never below 1.
    int videoHeight(int windowHeight) const;

    // Band and text colours (0xAARRGGBB) of a text: red with yellow for one that contains "!",
    // orange with white for one that contains "check" in any case, else green with black.
    static void colours(const vcore::str& text, uint32_t& band, uint32_t& ink);
    // Paints the shown bands into a window of that size, text i in band i below the video area,
    // centred in a bold Arial two thirds of a band high.
    void paint(vwin::vPainter& painter, int windowWidth, int windowHeight) const;

private:
    // Owned.
    vcore::alist<vcore::str> _texts{256, true};
};
