// Streams over global memory blocks.

#include "platform/com/stream.h"

#include "platform/sys/globalMemory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Larger streams than a global block may hold are refused.
constexpr uint64_t kMaxStreamSize = 0x7FFFFFFF;

// The block a stream and its clones share; freed with the last of them when the stream owns it.
struct SharedBlock {
    // Kept here and not in each stream, because a resize may replace the handle and every clone
    // must then see the new one.
    HGLOBAL memory = nullptr;
    bool owned = false;
    ~SharedBlock()
    {
        // A block that is not owned outlives its streams, and whoever holds the handle frees it.
        if (owned)
            GlobalFree(memory);
    }
};

// A stream is a private position over a shared block. The block's size is the stream's size, so
// each operation asks GlobalSize afresh: a clone may have grown or shrunk the block since the last
// call.
class HGlobalStream final : public IStream {
public:
    HGlobalStream(std::shared_ptr<SharedBlock> block, uint64_t position) : block_(std::move(block)), position_(position) {}

    HGLOBAL memory() const { return block_->memory; }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT Read(void* data, ULONG size, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (!data && size)
            return STG_E_INVALIDPOINTER;
        const uint64_t length = GlobalSize(memory());
        // Clipped to what is left: at position 90 of 100 bytes, a request for 20 reads 10. A
        // position at or past the end reads nothing and still succeeds, so callers must look at
        // `read` to notice the end.
        const uint64_t n = position_ >= length ? 0 : std::min<uint64_t>(size, length - position_);
        if (n) {
            auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory()));
            if (!bytes)
                return E_HANDLE;
            std::memcpy(data, bytes + position_, n);
            GlobalUnlock(memory());
        }
        position_ += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return S_OK;
    }

    HRESULT Write(const void* data, ULONG size, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!data && size)
            return STG_E_INVALIDPOINTER;
        // Cannot wrap: Seek keeps the position within INT64_MAX and `size` has 32 bits. With 12
        // bytes in the block, writing 5 at position 10 gives 15 and grows it to 15.
        const uint64_t end = position_ + size;
        if (end > GlobalSize(memory()) && !resize(end))
            return STG_E_MEDIUMFULL;
        if (size) {
            // Locked only after any growth, since reallocation may change the handle and move the
            // bytes.
            auto* bytes = static_cast<uint8_t*>(GlobalLock(memory()));
            if (!bytes)
                return E_HANDLE;
            std::memcpy(bytes + position_, data, size);
            GlobalUnlock(memory());
        }
        position_ = end;
        if (written)
            *written = size;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(position_);
            break;
        case STREAM_SEEK_END:
            // An offset from the end is usually negative: -4 in a block of 100 bytes leads to
            // position 96.
            base = static_cast<int64_t>(GlobalSize(memory()));
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        // A huge move must not wrap around to a small position.
        if ((move.QuadPart > 0 && base > INT64_MAX - move.QuadPart) || base + move.QuadPart < 0)
            return STG_E_INVALIDFUNCTION;
        // A position past the end is allowed and does not change the block; Read finds nothing
        // there, and Write grows the block to reach it. A refused move leaves the old position.
        position_ = static_cast<uint64_t>(base + move.QuadPart);
        if (newPosition)
            newPosition->QuadPart = position_;
        return S_OK;
    }

    // Leaves the position alone, even when the block becomes shorter than it.
    HRESULT SetSize(ULARGE_INTEGER size) override { return resize(size.QuadPart) ? S_OK : STG_E_MEDIUMFULL; }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        if (read)
            read->QuadPart = 0;
        if (written)
            written->QuadPart = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        const uint64_t length = GlobalSize(memory());
        const uint64_t n = position_ >= length ? 0 : std::min<uint64_t>(size.QuadPart, length - position_);
        ULONG done = 0;
        HRESULT hr = S_OK;
        if (n) {
            // Copied out first: the target may be this very block.
            std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[n]);
            if (!copy)
                return E_OUTOFMEMORY;
            auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory()));
            if (!bytes)
                return E_HANDLE;
            std::memcpy(copy.get(), bytes + position_, n);
            // Unlocked before the target is called, because a target sharing this block may have
            // to reallocate it.
            GlobalUnlock(memory());
            // Advanced before the write, which matters when the target is this same stream:
            // copying 4 bytes from position 0 then writes them at 4 and ends at 8, instead of
            // overwriting the source.
            position_ += n;
            hr = target->Write(copy.get(), static_cast<ULONG>(n), &done);
        }
        // The two counts may differ: this one is what was taken from this stream, and `written` is
        // what the target reported, even when its Write failed.
        if (read)
            read->QuadPart = n;
        if (written)
            written->QuadPart = done;
        return hr;
    }

    // Changes go straight into the block: there is nothing to commit or revert.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    // Only the type and size are filled in. The name stays null whatever the flags ask, so the
    // caller has no string to free.
    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = GlobalSize(memory());
        return S_OK;
    }

    // The clone starts at the current position and then moves on its own, but both see each
    // other's writes and size changes.
    HRESULT Clone(IStream** copy) override
    {
        if (!copy)
            return STG_E_INVALIDPOINTER;
        *copy = new HGlobalStream(block_, position_);
        return S_OK;
    }

private:
    ~HGlobalStream() = default;

    bool resize(uint64_t size)
    {
        if (size > kMaxStreamSize)
            return false;
        // On failure the old handle is kept, so the stream goes on working with its former size
        // and contents.
        HGLOBAL resized = GlobalReAlloc(memory(), static_cast<SIZE_T>(size), GMEM_MOVEABLE);
        if (!resized)
            return false;
        block_->memory = resized;
        return true;
    }

    std::shared_ptr<SharedBlock> block_;
    uint64_t position_;
    std::atomic<ULONG> refs_{1};
};

} // namespace

// With a null `memory` the stream starts over a new empty block. If `deleteOnRelease` is false,
// that block too survives the stream, and GetHGlobalFromStream is the way to its handle.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    auto block = std::make_shared<SharedBlock>();
    if (!memory) {
        memory = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!memory)
            return E_OUTOFMEMORY;
    } else {
        // Locking serves only as a test of the handle, hence the immediate unlock. `block` does
        // not own anything yet, so this early return does not free the caller's memory.
        if (!GlobalLock(memory))
            return E_INVALIDARG; // no such block
        GlobalUnlock(memory);
    }
    block->memory = memory;
    block->owned = deleteOnRelease != 0;
    *stream = new HGlobalStream(std::move(block), 0);
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* memory)
{
    if (!memory)
        return E_INVALIDARG;
    *memory = nullptr;
    // Gives null for a null stream as well as for another implementation of IStream, and both are
    // refused.
    auto* own = dynamic_cast<HGlobalStream*>(stream);
    if (!own)
        return E_INVALIDARG;
    *memory = own->memory();
    return S_OK;
}
