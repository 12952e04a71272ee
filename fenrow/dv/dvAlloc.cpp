/*
 * Keeps one system memory allocator and hands out its samples. The constructor makes the
 * allocator, init sizes and commits it, and getSample then draws buffers until done or decommit
 * stops that. A failed creation leaves the pointer null, and init and getSample then return false.
 */
#include "fenrow/dv/dvAlloc.h"

#include "platform/com/classes.h"
#include "platform/sys/kernel.h"

namespace vvideo {

dvAlloc::dvAlloc()
{
    create();
}

dvAlloc::~dvAlloc()
{
    if (_allocator) {
        _allocator->Decommit();
        _allocator->Release();
    }
}

bool dvAlloc::create()
{
    // The replacement starts without buffers, so init must follow before getSample gives any.
    if (_allocator) {
        _allocator->Decommit();
        _allocator->Release();
        _allocator = nullptr;
        _count = 0;
        _thread = 0xFFFFFFFF;
    }
    void* made = nullptr;
    if (CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator, &made) != S_OK ||
        !made)
        return false;
    _allocator = static_cast<IMemAllocator*>(made);
    _thread = GetCurrentThreadId();
    return true;
}

bool dvAlloc::init(uint32_t size, uint32_t count, uint32_t prefix, uint32_t align)
{
    if (!_allocator)
        return false;
    // An allocator refuses new properties while its buffers are committed.
    _allocator->Decommit();
    _count = count;
    ALLOCATOR_PROPERTIES request{static_cast<LONG>(count), static_cast<LONG>(size), static_cast<LONG>(align),
                                 static_cast<LONG>(prefix)};
    ALLOCATOR_PROPERTIES actual{};
    // A refused request shows as a failed commit.
    _allocator->SetProperties(&request, &actual);
    return _allocator->Commit() == S_OK;
}

void dvAlloc::done()
{
    if (_allocator)
        _allocator->Decommit();
    _count = 0;
}

// _count stays, unlike in done, so getSample still reaches the allocator, which refuses until the
// next commit.
void dvAlloc::decommit()
{
    if (_allocator)
        _allocator->Decommit();
}

bool dvAlloc::getSample(IMediaSample** out, int64_t start, int64_t stop)
{
    if (_count == 0 || !_allocator || !out)
        return false;
    REFERENCE_TIME from = start;
    REFERENCE_TIME to = stop;
    return _allocator->GetBuffer(out, start < 0 ? nullptr : &from, stop < 0 ? nullptr : &to, 0) == S_OK;
}

} // namespace vvideo
