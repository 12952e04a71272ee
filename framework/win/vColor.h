#pragma once

#include "framework/core/export.h"

#include <cstdint>

namespace vwin {

// A colour as the framework keeps it, 0x00RRGGBB, with an integer HSV model: hue 0 to 1535 in
// six sectors of 256 (red, yellow, green, cyan, blue, magenta), saturation and value 0 to 255.
class V_EXPORT vColor {
public:
    vColor(uint32_t word = 0) : _word(word) {}
    vColor& operator=(uint32_t word)
    {
        _word = word;
        return *this;
    }
    operator uint32_t() const { return _word; }

    int red() const { return (_word >> 16) & 0xFF; }
    int green() const { return (_word >> 8) & 0xFF; }
    int blue() const { return _word & 0xFF; }
    // (red + 3 green + 2 blue) / 6.
    int gray() const;
    // The sum of the three colour bytes of c less that of this colour.
    int delta(int c) const;

    // The components are not clipped: out-of-range values spill into their neighbours.
    void setRGB(int r, int g, int b);
    // The platform's colour of that part of the standard look.
    void setSysColor(int index);

    void getHSV(int& h, int& s, int& v) const;
    // Hues outside 0 to 1535 are taken round the circle.
    void setHSV(int h, int s, int v);
    // The colour with the same hue and saturation and its value divided by percent / 100; below
    // 100 percent it lightens instead. This colour is left as it is.
    vColor dark(float percent) const;
    // The value times percent / 100; a value beyond 255 stays at 255 and takes the excess out
    // of the saturation. Below 100 percent it darkens instead.
    vColor light(float percent) const;

private:
    uint32_t _word;
};

// A colour from a platform colour word (0x00BBGGRR): red and blue exchanged, the top byte kept.
class V_EXPORT vSysColor : public vColor {
public:
    explicit vSysColor(uint32_t colorWord);
};

} // namespace vwin
