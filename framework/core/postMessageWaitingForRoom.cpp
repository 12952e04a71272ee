/*
 * Posts through the platform's waiting post, with a stop test that joins the thread's stop request
 * to the optional giveUp, called only when set.
 */
#include "framework/core/postMessageWaitingForRoom.h"

#include "framework/core/winthread.h"
#include "platform/user/messages.h"

namespace vcore {

bool postMessageWaitingForRoom(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const std::function<bool()>& giveUp)
{
    const auto stop = [&giveUp] { return vwin::winthread::stopAsked() || (giveUp && giveUp()); };
    return platform::postWaitingForRoom(window, message, wParam, lParam, stop);
}

} // namespace vcore
