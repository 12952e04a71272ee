#pragma once

// Objects of the relay path used again instead of made for every line: texts, commands and
// messages that a handler needs only while it runs. Each thread keeps its own shelf of each
// type; a lease takes one off the calling thread's shelf (or makes one when the shelf is empty)
// and puts it back when it ends, so handlers that run inside each other get one each. What a
// leased object held is still there when it is leased again: the taker empties or overwrites it,
// and its buffers keep the room they grew to.

#include <memory>
#include <utility>
#include <vector>

namespace kelvo::app {

template <typename T>
class lease {
public:
    lease()
    {
        std::vector<std::unique_ptr<T>>& s = shelf();
        if (s.empty()) {
            _object = std::make_unique<T>();
        } else {
            _object = std::move(s.back());
            s.pop_back();
        }
    }
    ~lease() { shelf().push_back(std::move(_object)); }
    lease(const lease&) = delete;
    lease& operator=(const lease&) = delete;

    T& operator*() const { return *_object; }
    T* operator->() const { return _object.get(); }
    T* get() const { return _object.get(); }

private:
    static std::vector<std::unique_ptr<T>>& shelf()
    {
        thread_local std::vector<std::unique_ptr<T>> objects;
        return objects;
    }

    std::unique_ptr<T> _object;
};

} // namespace kelvo::app
