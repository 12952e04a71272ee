#pragma once

// Text metrics of the tests' own for the font table: font i has lines 6 + 3i pixels high and
// characters 3 + i pixels wide, so a font choice can be worked out by hand. Lines are never
// broken.

#include "framework/win/vPainter.h"
#include "framework/win/vRect.h"
#include "kelvo/app/uiFonts.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vtest {

// The table's index of the painter's current font; -1 for any other font.
inline int selectedFontIndex(const vwin::vPainter& p)
{
    for (int i = 0; i < uiFontCount; ++i)
        if (uiFont(i) && uiFont(i) == p.font())
            return i;
    return -1;
}

class FakeMetrics : public uiTextMetrics {
public:
    vwin::vRect textRect(const vwin::vPainter& painter, const vwin::vRect& r, uint32_t format,
                         const char16_t* text) override
    {
        calls.push_back({r.width(), r.height(), format, text ? text : u""});
        const int i = selectedFontIndex(painter);
        if (i < 0 || !text || !*text)
            return vwin::vRect();
        int lines = 1, longest = 0, current = 0;
        for (const char16_t* p = text; *p; ++p) {
            if (*p == u'\n') {
                ++lines;
                current = 0;
            } else {
                longest = std::max(longest, ++current);
            }
        }
        return vwin::vRect(0, 0, longest * charWidth(i), lines * lineHeight(i));
    }
    static int lineHeight(int i) { return 6 + 3 * i; }
    static int charWidth(int i) { return 3 + i; }

    struct Call {
        int w, h;
        uint32_t format;
        std::u16string text;
    };
    std::vector<Call> calls;
};

// The font table built on the fake metrics for the guard's life.
class FakeFontTable {
public:
    FakeFontTable()
    {
        previous_ = uiSetTextMetrics(&metrics);
        uiInitFonts(u"Arial", 80, 75, 100);
        metrics.calls.clear();
    }
    ~FakeFontTable()
    {
        uiSetTextMetrics(previous_);
        uiDoneFonts();
    }
    FakeFontTable(const FakeFontTable&) = delete;
    FakeFontTable& operator=(const FakeFontTable&) = delete;

    FakeMetrics metrics;

private:
    uiTextMetrics* previous_ = nullptr;
};

} // namespace vtest
