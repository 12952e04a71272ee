#include "kelvo/app/uiMainThread.h"

#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiOutputBatch.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// Read by every thread without a lock.
std::atomic<HWND> mainWindow{nullptr};

} // namespace

void uiSetMainWindow(HWND window)
{
    mainWindow.store(window);
}

HWND uiMainWindow()
{
    return mainWindow.load();
}

bool uiOnMainThread()
{
    const HWND window = mainWindow.load();
    // A main window that is gone belongs to no thread: its commands are dropped, never run on the
    // caller's thread.
    return !window || GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

bool uiPostToMain(UINT n, uiObject* target, uiCmd* cmd)
{
    std::unique_ptr<uiCmd> owned(cmd);
    const HWND window = mainWindow.load();
    if (!owned || !window)
        return false;
    if (!PostMessageW(window, WM_USER + n, reinterpret_cast<WPARAM>(target),
                      reinterpret_cast<LPARAM>(owned.get())))
        return false;
    owned.release();
    return true;
}

bool uiRunPosted(uiObject* root, UINT n, WPARAM wParam, LPARAM lParam)
{
    if (n != uiPostedCommand && n != uiPostedLoggedCommand)
        return true;
    std::unique_ptr<uiCmd> cmd(reinterpret_cast<uiCmd*>(lParam));
    uiObject* target = wParam ? reinterpret_cast<uiObject*>(wParam) : root;
    if (!target || !cmd)
        return true;
    // What the command writes to the logs and standard output goes out once, when it is done.
    uiOutputBatch batch;
    if (!cmd->is(u"zav_message_raw")) {
        target->command(cmd.get());
        return true;
    }
    auto message = std::make_shared<ZAVMessage>();
    if (!message->parse(cmd->arg(2).getWCStr(), cmd->arg(0).getWCStr(), cmd->argInt(1)))
        return true;
    cmd->setMessage(message);
    const DWORD start = GetTickCount();
    target->command(cmd.get());
    if (n == uiPostedLoggedCommand) {
        const DWORD took = GetTickCount() - start;
        vcore::str sender(message->senderType);
        vcore::str text(*message);
        std::printf(">in [%6s %2d] %s (%d msec)\n", sender.getStr(), message->index, text.getStr(),
                    static_cast<int>(took));
        uiFlushStdout();
    }
    return true;
}
