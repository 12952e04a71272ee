/*
 * Converts colours between the packed RGB word and an integer HSV model, and lightens or darkens
 * them through it. dark() and light() read the colour with getHSV(), scale the value and write a
 * new colour with setHSV(). Integer division rounds down, so a round trip can lose a step.
 */
#include "framework/win/vColor.h"

#include "framework/win/internal/colorWord.h"
#include "platform/gdi/colors.h"

#include <algorithm>

namespace vwin {

int vColor::gray() const
{
    // The weights add up to 6, so white stays 255: 1530 / 6.
    return (red() + 3 * green() + 2 * blue()) / 6;
}

int vColor::delta(int c) const
{
    const int theirs = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
    return theirs - (red() + green() + blue());
}

void vColor::setRGB(int r, int g, int b)
{
    _word = static_cast<uint32_t>((r * 256 + g) * 256 + b);
}

void vColor::setSysColor(int index)
{
    _word = internal::swapRedBlue(GetSysColor(index)) & 0x00FFFFFFu;
}

void vColor::getHSV(int& h, int& s, int& v) const
{
    const int r = red();
    const int g = green();
    const int b = blue();
    v = std::max({r, g, b});
    const int d = v - std::min({r, g, b});
    s = v == 0 ? 0 : d * 255 / v;
    // With components up to 255, s is 0 only when d is 0, so this also guards the divisions by d.
    if (s == 0) {
        h = 0;
        return;
    }
    if (r == v)
        h = (g - b) * 255 / d;
    else if (g == v)
        h = (b - r) * 255 / d + 512;
    else
        h = (r - g) * 255 / d + 1024;
    // Only the red case can go negative: (255, 0, 128) gives -128, which becomes 1408.
    if (h < 0)
        h += 1536;
}

void vColor::setHSV(int h, int s, int v)
{
    int r = v;
    int g = v;
    int b = v;
    if (s != 0) {
        // The second remainder brings negative hues into range: -128 becomes 1408, sector 1280
        // with f = 128.
        h = ((h % 1536) + 1536) % 1536;
        const int f = h & 255;
        const int p = ((255 - s) * v) >> 8;
        const int q = ((65535 - f * s) * v) >> 16;
        const int t = ((65535 - (255 - f) * s) * v) >> 16;
        switch (h & ~255) {
        case 0:
            r = v, g = t, b = p;
            break;
        case 256:
            r = q, g = v, b = p;
            break;
        case 512:
            r = p, g = v, b = t;
            break;
        case 768:
            r = p, g = q, b = v;
            break;
        case 1024:
            r = t, g = p, b = v;
            break;
        default:
            r = v, g = p, b = q;
            break;
        }
    }
    _word = static_cast<uint32_t>(r * 65536 + g * 256 + b);
}

vColor vColor::dark(float percent) const
{
    if (percent <= 0)
        return *this;
    // 50 percent becomes light(200); the reciprocal is not below 100, so the two methods cannot
    // call each other endlessly.
    if (percent < 100)
        return light(10000 / percent);
    int h, s, v;
    getHSV(h, s, v);
    vColor out;
    out.setHSV(h, s, static_cast<int>(static_cast<float>(v * 100) / percent));
    return out;
}

vColor vColor::light(float percent) const
{
    if (percent <= 0)
        return *this;
    if (percent < 100)
        return dark(10000 / percent);
    int h, s, v;
    getHSV(h, s, v);
    // Anything past 65535 empties the saturation all the same; the cap keeps the cast defined.
    v = static_cast<int>(std::min(static_cast<float>(v) * percent / 100, 65535.0f));
    if (v > 255) {
        // Value 200 at 150 percent is 300: the excess 45 leaves the saturation.
        s = std::max(0, s - (v - 255));
        v = 255;
    }
    vColor out;
    out.setHSV(h, s, v);
    return out;
}

vSysColor::vSysColor(uint32_t colorWord) : vColor(internal::swapRedBlue(colorWord)) {}

} // namespace vwin
