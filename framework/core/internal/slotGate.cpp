/*
 * Keeps one entry per call in progress, as a list of thread ids under a single mutex, so that
 * close() can tell its own thread's calls from those of others.
 */
#include "framework/core/internal/slotGate.h"

#include <algorithm>

namespace vcore::internal {

bool slotGate::enter()
{
    std::lock_guard<std::mutex> guard(_lock);
    if (!_open)
        return false;
    _inside.push_back(std::this_thread::get_id());
    return true;
}

void slotGate::leave()
{
    std::lock_guard<std::mutex> guard(_lock);
    // A thread inside twice has two equal entries; one is erased, so the outer call still counts.
    auto it = std::find(_inside.begin(), _inside.end(), std::this_thread::get_id());
    if (it != _inside.end())
        _inside.erase(it);
    _left.notify_all();
}

bool slotGate::closed()
{
    std::lock_guard<std::mutex> guard(_lock);
    return !_open;
}

void slotGate::close()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(_lock);
    _open = false;
    _left.wait(guard, [&] {
        return std::all_of(_inside.begin(), _inside.end(), [&](std::thread::id t) { return t == self; });
    });
}

} // namespace vcore::internal
