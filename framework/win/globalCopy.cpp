/*
 * Copies a run of bytes into a new movable global memory block, which the caller then owns; null
 * when allocating or locking fails.
 */
#include "framework/win/internal/globalCopy.h"

#include <cstring>

namespace vwin::internal {

HGLOBAL globalCopy(const void* data, size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return nullptr;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, data, size);
    GlobalUnlock(block);
    return block;
}

} // namespace vwin::internal
