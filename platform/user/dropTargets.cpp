// The drop targets windows registered: one per window, found for a window or its nearest
// ancestor that has one.

#include "platform/com/apartment.h"
#include "platform/com/dragDrop.h"
#include "platform/sys/kernel.h"
#include "platform/user/internal/windowSystem.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

struct Registry {
    // Never held while a target runs or while the window system's lock is wanted by a caller
    // that holds it: the window system is asked only through its public calls.
    std::mutex lock;
    std::map<HWND, IDropTarget*> targets;
};

Registry& registry()
{
    // Never destroyed: windows of other threads may still revoke while the process exits.
    static Registry* r = new Registry;
    return *r;
}

// Takes the registrations of windows that are gone out of the table; the caller releases them
// once the lock is let go. A window destroyed without revoking its target leaks nothing.
void collectStaleLocked(std::map<HWND, IDropTarget*>& targets, std::vector<IDropTarget*>& stale)
{
    for (auto it = targets.begin(); it != targets.end();) {
        if (!IsWindow(it->first)) {
            stale.push_back(it->second);
            it = targets.erase(it);
        } else {
            ++it;
        }
    }
}

void releaseAll(const std::vector<IDropTarget*>& targets)
{
    for (IDropTarget* t : targets)
        t->Release();
}

bool isChildWindow(HWND window)
{
    return (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0;
}

} // namespace

namespace platform::user {

IDropTarget* findDropTarget(HWND window, HWND* registeredFor)
{
    for (HWND h = window; h && IsWindow(h); h = isChildWindow(h) ? GetParent(h) : nullptr) {
        std::lock_guard<std::mutex> guard(registry().lock);
        auto it = registry().targets.find(h);
        if (it != registry().targets.end()) {
            it->second->AddRef();
            if (registeredFor)
                *registeredFor = h;
            return it->second;
        }
    }
    if (registeredFor)
        *registeredFor = nullptr;
    return nullptr;
}

} // namespace platform::user

HRESULT RegisterDragDrop(HWND window, IDropTarget* target)
{
    if (!target)
        return E_INVALIDARG;
    if (!IsWindow(window) || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
        return DRAGDROP_E_INVALIDHWND;
    if (platform::currentApartment() == 0)
        return CO_E_NOTINITIALIZED;
    std::vector<IDropTarget*> stale;
    HRESULT hr = S_OK;
    {
        std::lock_guard<std::mutex> guard(registry().lock);
        collectStaleLocked(registry().targets, stale);
        if (registry().targets.count(window)) {
            hr = DRAGDROP_E_ALREADYREGISTERED;
        } else {
            target->AddRef();
            registry().targets[window] = target;
        }
    }
    releaseAll(stale);
    return hr;
}

HRESULT RevokeDragDrop(HWND window)
{
    std::vector<IDropTarget*> released;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(registry().lock);
        auto it = registry().targets.find(window);
        if (it != registry().targets.end()) {
            found = true;
            released.push_back(it->second);
            registry().targets.erase(it);
        }
        collectStaleLocked(registry().targets, released);
    }
    releaseAll(released);
    if (found)
        return S_OK;
    return IsWindow(window) ? DRAGDROP_E_NOTREGISTERED : DRAGDROP_E_INVALIDHWND;
}
