#pragma once

// Helpers shared by the stand-in's COM objects.

#include "platform/com/unknown.h"

#include <atomic>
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

// A copy of `text` in task memory, for out-parameters the caller frees with CoTaskMemFree;
// null when memory runs out.
LPOLESTR taskText(const std::u16string& text);

// The ASCII letters folded to lower case, as every comparison of names without case here.
std::u16string lowerAscii(std::u16string text);

} // namespace platform::internal
