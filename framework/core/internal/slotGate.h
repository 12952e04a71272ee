#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vcore::internal {

// The door a slot call passes through. Emission enters before calling and leaves afterwards;
// closing shuts the door and waits until every call that entered on another thread has left,
// so after close() returns no slot behind this door runs again. A call that entered on the
// closing thread itself (a slot that disconnects itself or destroys its receiver) is not
// waited for: it is below us on the stack.
class slotGate {
public:
    bool enter();
    void leave();
    void close();
    bool closed();

private:
    std::mutex _lock;
    std::condition_variable _left;
    bool _open = true;
    std::vector<std::thread::id> _inside; // one entry per call in progress
};

} // namespace vcore::internal
