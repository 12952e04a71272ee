/*
 * Builds a 32-bit DIB section, selects it into its own memory context and reads or writes its
 * pixels directly through the section's memory. The constructor must succeed in full before the
 * accessors can use bits_, and the destructor undoes its steps in reverse.
 */
#include "platform/gdi/tests/dib.h"

#include <stdexcept>

namespace vtest {

Dib::Dib(int width, int height, uint32_t fill, bool bottomUp) : width_(width), height_(height), bottomUp_(bottomUp)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows in memory, a positive one for bottom-up rows.
    info.bmiHeader.biHeight = bottomUp ? height : -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc_ || !bitmap_ || !bits)
        throw std::runtime_error("no DIB section");
    bits_ = static_cast<uint32_t*>(bits);
    old_ = SelectObject(dc_, bitmap_);
    this->fill(fill);
}

Dib::~Dib()
{
    // The bitmap has to leave the context before it can be deleted.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

uint32_t Dib::at(int x, int y) const
{
    // In a bottom-up section of height 3 the top row, y = 0, is stored as row 2.
    const int row = bottomUp_ ? height_ - 1 - y : y;
    // Rows of 32-bit pixels need no padding, so the width is also the step between rows.
    return bits_[static_cast<size_t>(row) * width_ + x];
}

void Dib::set(int x, int y, uint32_t pixel)
{
    const int row = bottomUp_ ? height_ - 1 - y : y;
    bits_[static_cast<size_t>(row) * width_ + x] = pixel;
}

void Dib::fill(uint32_t pixel)
{
    for (int i = 0; i < width_ * height_; ++i)
        bits_[i] = pixel;
}

std::vector<std::string> Dib::picture(const std::map<uint32_t, char>& legend) const
{
    std::vector<std::string> rows;
    for (int y = 0; y < height_; ++y) {
        std::string row;
        for (int x = 0; x < width_; ++x) {
            auto it = legend.find(at(x, y));
            row += it == legend.end() ? '?' : it->second;
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace vtest
