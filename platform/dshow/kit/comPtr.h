#pragma once

#include "platform/com/unknown.h"

#include <utility>

namespace platform::dshowkit {

// Owns one reference to an interface pointer.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over the caller's reference.
    explicit ComPtr(T* p) : p_(p) {}
    ComPtr(const ComPtr& other) : p_(other.p_)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr()
    {
        if (p_)
            p_->Release();
    }

    // Adds a reference of its own to `p`.
    static ComPtr ref(T* p)
    {
        if (p)
            p->AddRef();
        return ComPtr(p);
    }

    // `object` asked for T; empty when it has no such interface.
    static ComPtr query(IUnknown* object)
    {
        T* p = nullptr;
        if (!object || FAILED(object->QueryInterface(platform::InterfaceId<T>::value(), reinterpret_cast<void**>(&p))))
            p = nullptr;
        return ComPtr(p);
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For a call that stores a pointer with a reference: what was held is released first.
    T** out()
    {
        reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    // Hands the reference to the caller.
    T* detach() { return std::exchange(p_, nullptr); }
    void reset()
    {
        if (p_)
            std::exchange(p_, nullptr)->Release();
    }

private:
    T* p_ = nullptr;
};

} // namespace platform::dshowkit
