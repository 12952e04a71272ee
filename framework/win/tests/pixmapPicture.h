#pragma once

// A pixmap's picture as text for pixel-exact checks: one character per pixel, rows top-down.

#include "framework/win/vPixmap.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vtest {

// Each pixel's value, after `mask`, is looked up in the legend; '?' for any other value.
std::vector<std::string> picture(const vwin::vPixmap& pixmap, const std::map<uint32_t, char>& legend,
                                 uint32_t mask = 0xFFFFFFFF);

// A pixmap of the picture: each character the legend's value for it (the legend read backwards).
void paint(vwin::vPixmap& pixmap, const std::vector<std::string>& rows, const std::map<uint32_t, char>& legend);

// Exact pixel values in memory order (bottom row first), for tables of computed colours.
void setPixels(vwin::vPixmap& pixmap, int w, int h, const std::vector<uint32_t>& memoryOrder);
std::vector<uint32_t> pixelsOf(const vwin::vPixmap& pixmap);
// A new pixmap of those values.
vwin::vPixmap pixmapOf(int w, int h, const std::vector<uint32_t>& memoryOrder);

} // namespace vtest
