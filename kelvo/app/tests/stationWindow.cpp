/*
 * A posted command travels from a posting thread to the hidden window's queue, then through
 * mainProcedure to the tree under handOffRoot, where the root's probe copies it into reached_.
 * SetUp therefore needs the window, the root and handOffRoot ready before uiSetMainWindow
 * publishes the window. The queries read copies of reached_, and the waiting calls run the loop in
 * between, since a posted command goes nowhere until this thread dispatches it.
 */
#include "kelvo/app/tests/stationWindow.h"

#include "framework/win/app.h"
#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/uiMainThread.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/waitFor.h"

namespace vtest {

namespace {

// The tree the window's hand-off runs commands on.
uiObject* handOffRoot = nullptr;

LRESULT mainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // uiRunPosted gets the bare uiPosted value, so the WM_USER offset is taken off again.
    if (message == WM_USER + uiPostedCommand || message == WM_USER + uiPostedLoggedCommand) {
        uiRunPosted(handOffRoot, message - WM_USER, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void StationWindow::SetUp()
{
    // RegisterClassExW refuses a name that is already registered, so the static registers it once
    // and later tests reuse the atom.
    static const ATOM registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = mainProcedure;
        wc.lpszClassName = u"kelvo.test.station";
        return RegisterClassExW(&wc);
    }();
    ASSERT_NE(registered, 0);
    window = CreateWindowExW(0, u"kelvo.test.station", u"Kelvo", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(window, nullptr);
    root = std::make_unique<Probe>(nullptr, uR"(name="root")");
    root->onCommand = [this](uiCmd& cmd) {
        Reached r;
        r.name.assign(cmd.getWCStr(), cmd.len());
        for (uint32_t i = 0; i < cmd.argCount(); ++i)
            r.args.emplace_back(cmd.arg(i).getWCStr(), cmd.arg(i).len());
        if (const ZAVMessage* m = cmd.message()) {
            r.code = m->code;
            r.subCode = m->subCode;
        }
        std::lock_guard<std::mutex> guard(lock_);
        reached_.push_back(std::move(r));
    };
    handOffRoot = root.get();
    uiSetMainWindow(window);
}

void StationWindow::TearDown()
{
    // What is still queued runs, so no posted command is left behind.
    vwin::processEvents(0);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
    // The window is withdrawn before it is destroyed, and handOffRoot is cleared before the root
    // it points to is freed.
    uiSetMainWindow(nullptr);
    if (IsWindow(window))
        DestroyWindow(window);
    handOffRoot = nullptr;
    root.reset();
}

bool StationWindow::pumpUntil(const std::function<bool()>& condition)
{
    return waitFor(condition, kDefaultDeadline, [] { vwin::processEvents(5); });
}

std::vector<Reached> StationWindow::reached(const char16_t* name)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Reached> out;
    for (const Reached& r : reached_)
        if (r.name == name)
            out.push_back(r);
    return out;
}

int StationWindow::count(const char16_t* name, const std::vector<std::u16string>& args)
{
    int n = 0;
    for (const Reached& r : reached(name)) {
        // Only leading arguments are compared: {"a"} matches a command with "a", "b", and an empty
        // list matches whatever the arguments are. The size test keeps r.args[i] in range.
        bool same = r.args.size() >= args.size();
        for (size_t i = 0; same && i < args.size(); ++i)
            same = r.args[i] == args[i];
        n += same ? 1 : 0;
    }
    return n;
}

bool StationWindow::waitCount(const char16_t* name, const std::vector<std::u16string>& args, int n)
{
    // More than n also passes; a test that needs an exact number checks count afterwards.
    return pumpUntil([&] { return count(name, args) >= n; });
}

} // namespace vtest
