// Global memory blocks: movable ones in a handle table, fixed ones by their address.

#include "platform/sys/globalMemory.h"

#include "platform/internal/handleTable.h"
#include "platform/sys/errors.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

using platform::internal::fromHandleValue;
using platform::internal::handleValue;
using platform::internal::HandleTable;
using platform::internal::HandleTag;

namespace {

// Hands out byte blocks named by an HGLOBAL: movable ones through a handle table, fixed ones
// through a map keyed by their address. Both containers sit in one process-wide object behind a
// single mutex, which the public calls hold while they look up or change a block. That mutex does
// not cover the bytes themselves: GlobalLock returns a plain pointer that the caller uses after
// the mutex is released. Lock counts are kept for movable blocks only.
struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    // The size asked for, which is 0 for an empty block even though one byte is allocated behind
    // it.
    SIZE_T size = 0;
    // Stays 0 for a fixed block, so GlobalUnlock answers ERROR_NOT_LOCKED for one.
    int locks = 0;
};

struct Blocks {
    std::mutex lock;
    HandleTable<Block> movable{HandleTag::GlobalMemory};
    std::map<void*, Block> fixed;

    // Fixed blocks first: an address is never taken for a movable handle.
    Block* find(HGLOBAL memory)
    {
        // The pointer returned refers into the containers, so it may be used only while the mutex
        // is held and until the block is erased.
        auto it = fixed.find(memory);
        return it != fixed.end() ? &it->second : movable.find(handleValue(memory));
    }
    bool isFixed(HGLOBAL memory) const { return fixed.count(memory) != 0; }
};

Blocks& blocks()
{
    // Never deleted, so calls made while static objects are being destroyed still find the tables.
    static auto* b = new Blocks;
    return *b;
}

// What a 32-bit process could ever be given; larger requests are refused before allocating.
constexpr SIZE_T kMaxBlockSize = 0x7FFFFFFF;

// An empty block still gets an address of its own, so a fixed block's handle is never null.
std::unique_ptr<uint8_t[]> allocate(SIZE_T size, bool zero)
{
    if (size > kMaxBlockSize)
        return nullptr;
    // The nothrow form turns exhaustion into a null result that callers report as an error code.
    // Without `zero` the bytes are uninitialised.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size ? size : 1]);
    if (bytes && zero)
        std::memset(bytes.get(), 0, size);
    return bytes;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T size)
{
    std::unique_ptr<uint8_t[]> bytes = allocate(size, (flags & GMEM_ZEROINIT) != 0);
    if (!bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Blocks& b = blocks();
    std::lock_guard<std::mutex> guard(b.lock);
    if (!(flags & GMEM_MOVEABLE)) {
        // Taken before the pointer is moved into the map; the move does not change the address of
        // the array.
        void* address = bytes.get();
        b.fixed[address] = Block{std::move(bytes), size, 0};
        return address;
    }
    const uint32_t value = b.movable.add(Block{std::move(bytes), size, 0});
    if (!value) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return fromHandleValue<HGLOBAL>(value);
}

HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T size, UINT flags)
{
    Blocks& b = blocks();
    std::lock_guard<std::mutex> guard(b.lock);
    Block* block = b.find(memory);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const bool fixed = b.isFixed(memory);
    if (fixed && !(flags & GMEM_MOVEABLE) && size > block->size) {
        // A fixed block cannot grow where it is.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The new array is obtained before the old block is touched, so a failure here leaves the
    // block as it was.
    std::unique_ptr<uint8_t[]> bytes = allocate(size, false);
    if (!bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Growing from 10 to 16 bytes copies 10 and, with GMEM_ZEROINIT, clears the last 6; shrinking
    // from 16 to 10 copies 10.
    const SIZE_T kept = size < block->size ? size : block->size;
    std::memcpy(bytes.get(), block->bytes.get(), kept);
    if ((flags & GMEM_ZEROINIT) && size > kept)
        std::memset(bytes.get() + kept, 0, size - kept);
    if (!fixed) {
        // Frees the old array, so addresses from an earlier GlobalLock end here, while the handle
        // and lock count stay.
        block->bytes = std::move(bytes);
        block->size = size;
        return memory;
    }
    Block moved{std::move(bytes), size, 0};
    // Destroys the old block and leaves `block` dangling; the contents were copied above.
    b.fixed.erase(memory);
    void* address = moved.bytes.get();
    b.fixed[address] = std::move(moved);
    return address;
}

LPVOID GlobalLock(HGLOBAL memory)
{
    Blocks& b = blocks();
    std::lock_guard<std::mutex> guard(b.lock);
    Block* block = b.find(memory);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!b.isFixed(memory))
        ++block->locks;
    return block->bytes.get();
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    Blocks& b = blocks();
    std::lock_guard<std::mutex> guard(b.lock);
    Block* block = b.find(memory);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    // After two locks, the first unlock returns TRUE, the second FALSE with ERROR_SUCCESS, and a
    // third FALSE with ERROR_NOT_LOCKED.
    if (--block->locks > 0)
        return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory)
{
    Blocks& b = blocks();
    std::lock_guard<std::mutex> guard(b.lock);
    const Block* block = b.find(memory);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return block->size;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    Blocks& b = blocks();
    std::lock_guard<std::mutex> guard(b.lock);
    // The movable table is tried only when no fixed block had this address. The lock count is not
    // consulted: freeing ends pointers still held from GlobalLock.
    if (b.fixed.erase(memory) || b.movable.remove(handleValue(memory)))
        return nullptr;
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
}
