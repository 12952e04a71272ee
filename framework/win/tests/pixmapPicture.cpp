/*
 * Turns pixmaps into rows of characters or lists of pixel values and back, so that a test can
 * compare or build a whole picture at once. picture and paint count rows from the top through the
 * pixmap's reversing accessors, while the other functions go straight to the pixel buffer.
 */
#include "framework/win/tests/pixmapPicture.h"

namespace vtest {

std::vector<std::string> picture(const vwin::vPixmap& pixmap, const std::map<uint32_t, char>& legend, uint32_t mask)
{
    std::vector<std::string> rows;
    const int h = pixmap.bitmapInfo().bmiHeader.biHeight;
    const int w = pixmap.bitmapInfo().bmiHeader.biWidth;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            auto it = legend.find(pixmap.getColorFlip(x, y) & mask);
            row += it == legend.end() ? '?' : it->second;
        }
        rows.push_back(row);
    }
    return rows;
}

void paint(vwin::vPixmap& pixmap, const std::vector<std::string>& rows, const std::map<uint32_t, char>& legend)
{
    // When two legend values share a character, the larger one is painted, because the map is
    // walked in ascending order.
    std::map<char, uint32_t> values;
    for (const auto& [value, c] : legend)
        values[c] = value;
    pixmap.create(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()), 32);
    // The width came from the first row, so no row may be longer; a character missing from the
    // legend is painted as 0.
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            pixmap.scanLineReverse(static_cast<int>(y))[x] = values[rows[y][x]];
}

void setPixels(vwin::vPixmap& pixmap, int w, int h, const std::vector<uint32_t>& memoryOrder)
{
    pixmap.create(w, h, 32);
    // Stops at the shorter of list and buffer: extra values are dropped, and pixels past the list
    // stay as create left them.
    for (size_t i = 0; i < memoryOrder.size() && i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i)
        pixmap.pixels()[i] = memoryOrder[i];
}

vwin::vPixmap pixmapOf(int w, int h, const std::vector<uint32_t>& memoryOrder)
{
    vwin::vPixmap p;
    setPixels(p, w, h, memoryOrder);
    return p;
}

std::vector<uint32_t> pixelsOf(const vwin::vPixmap& pixmap)
{
    const int h = pixmap.bitmapInfo().bmiHeader.biHeight;
    const int w = pixmap.bitmapInfo().bmiHeader.biWidth;
    if (!pixmap.pixels())
        return {};
    return std::vector<uint32_t>(pixmap.pixels(), pixmap.pixels() + static_cast<size_t>(w) * static_cast<size_t>(h));
}

} // namespace vtest
