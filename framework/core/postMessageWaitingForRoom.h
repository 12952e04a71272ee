#pragma once

// How a link's service thread hands what it received to a window's thread: a posted message, and
// the one wait for room in the window's queue that every link uses.

#include "platform/types.h"

#include <functional>

namespace vcore {

// Posts `message` to `window`. While the window's queue is full the calling thread waits for
// room, so a burst slows the peer down through its connection and nothing is lost. It holds no
// lock of the caller's meanwhile. False, with nothing posted, when the window or its thread is
// gone, when the calling thread is asked to stop (its port is being closed), or when `giveUp`
// answers true; both are asked before every wait. On the window's own thread nothing waits: a
// full queue fails the post.
bool postMessageWaitingForRoom(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const std::function<bool()>& giveUp = {});

} // namespace vcore
