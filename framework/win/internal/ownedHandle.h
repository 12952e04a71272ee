#pragma once

// One drawing-object handle and whether its holder deletes it. Copies refer to the same object
// without owning it, so exactly one holder deletes it; a move hands the ownership on.

#include "platform/gdi/objects.h"

#include <utility>

namespace vwin::internal {

template <typename H>
class OwnedHandle {
public:
    OwnedHandle() = default;
    OwnedHandle(H handle, bool owns) : _handle(handle), _owns(owns && handle) {}
    OwnedHandle(const OwnedHandle& other) : _handle(other._handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : _handle(other._handle), _owns(other._owns) { other.forget(); }
    OwnedHandle& operator=(const OwnedHandle& other)
    {
        if (this != &other) {
            reset();
            _handle = other._handle;
        }
        return *this;
    }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            _handle = other._handle;
            _owns = other._owns;
            other.forget();
        }
        return *this;
    }
    ~OwnedHandle() { reset(); }

    H get() const { return _handle; }
    bool owns() const { return _owns; }

    // Deletes an owned object, then holds `handle`.
    void reset(H handle = nullptr, bool owns = false)
    {
        if (_owns && _handle != handle)
            DeleteObject(_handle);
        _handle = handle;
        _owns = owns && handle;
    }
    // Gives the handle up undeleted.
    H release()
    {
        H h = _handle;
        forget();
        return h;
    }

private:
    void forget()
    {
        _handle = nullptr;
        _owns = false;
    }

    H _handle = nullptr;
    bool _owns = false;
};

} // namespace vwin::internal
