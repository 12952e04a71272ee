#pragma once

// A small 32-bit DIB section selected into a memory context, for pixel-exact checks, and its
// picture as text: one character per pixel, rows top-down.

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vtest {

class Dib {
public:
    // Top-down rows unless `bottomUp`; every pixel starts as `fill`.
    Dib(int width, int height, uint32_t fill = 0, bool bottomUp = false);
    ~Dib();
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t* bits() const { return bits_; }

    // Picture coordinates: row 0 is the top row whatever the memory order.
    uint32_t at(int x, int y) const;
    void set(int x, int y, uint32_t pixel);
    void fill(uint32_t pixel);

    // One line per row; each pixel is the character its value maps to, '?' for any other value.
    std::vector<std::string> picture(const std::map<uint32_t, char>& legend) const;

private:
    int width_;
    int height_;
    bool bottomUp_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// Selects an object for the lifetime of the guard and deletes it afterwards.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object), old_(SelectObject(dc, object)) {}
    ~Selected()
    {
        SelectObject(dc_, old_);
        DeleteObject(object_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ old_;
};

} // namespace vtest
