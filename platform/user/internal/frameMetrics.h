#pragma once

// The sizes of the parts of window frames, in pixels: the classic look's, which the programs'
// layouts were made for. GetSystemMetrics answers them.

namespace platform::user {

constexpr int kBorder = 1;        // a plain border and a static edge
constexpr int kEdge = 2;          // a client edge
constexpr int kDialogFrame = 3;   // the frame of a window with a caption that cannot be sized
constexpr int kSizingFrame = 4;
constexpr int kCaption = 18;
constexpr int kSmallCaption = 14; // tool windows
constexpr int kScrollBar = 16;    // a vertical bar's width, a horizontal bar's height
constexpr int kScrollArrow = 16;  // an arrow button along the bar
constexpr int kMinThumb = 8;
constexpr int kSizingCorner = 16; // how far from a corner the frame sizes both ways

} // namespace platform::user
