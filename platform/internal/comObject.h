#pragma once

// Helpers shared by the stand-in's COM objects.

#include "platform/com/unknown.h"

#include <atomic>
#include <new>
#include <string>

namespace platform::internal {

// A reference count. Atomic: streaming and clock threads take and drop references beside the
// callers' threads.
class RefCount {
public:
    ULONG add() { return ++refs_; }
    // The count left; at 0 the caller frees the object.
    ULONG drop() { return --refs_; }

private:
    std::atomic<ULONG> refs_{1};
};

// Hands `self` out as interface I with one reference added.
template <typename I, typename T>
HRESULT answerAs(T* self, void** object)
{
    *object = static_cast<I*>(self);
    self->AddRef();
    return S_OK;
}

// An object with one interface I: it answers IUnknown and I, and frees itself with its last
// reference.
template <typename I>
class ComObject : public I {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == platform::InterfaceId<I>::value())
            return answerAs<I>(this, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.add(); }
    ULONG Release() override
    {
        const ULONG left = refs_.drop();
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    RefCount refs_;
};

// A new T asked for `iid`, as the class creators of the platform answer.
template <typename T, typename... Args>
HRESULT createObject(REFIID iid, void** object, Args&&... args)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    T* made = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!made)
        return E_OUTOFMEMORY;
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

// A copy of `text` in task memory, for out-parameters the caller frees with CoTaskMemFree;
// null when memory runs out.
LPOLESTR taskText(const std::u16string& text);

// The ASCII letters folded to lower case, as every comparison of names without case here.
std::u16string lowerAscii(std::u16string text);

} // namespace platform::internal
