/*
 * Builds a ring of frames and keeps a write and a read counter over it. The counters run on past
 * the ring's size, and only frame() reduces a number to a slot. The numbers that findFrame looks
 * for are set on the frames by the caller, so incIn alone does not make a frame findable.
 * Operations lock one by one, so a caller that needs several to agree must hold a lock of its own
 * around them.
 */
#include "fenrow/dv/dvFramePool.h"

#include "fenrow/dv/internal/semaphoreGuard.h"

#include <new>

namespace vvideo {

dvFramePool::dvFramePool() = default;

dvFramePool::~dvFramePool()
{
    done();
}

bool dvFramePool::init(uint32_t frameSize, uint32_t count)
{
    done();
    if (count == 0)
        return false;
    // The frames are built in a local vector outside the lock; a failure partway frees those
    // already made and leaves the pool empty from done().
    std::vector<std::unique_ptr<dvFrame>> frames;
    frames.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto f = std::unique_ptr<dvFrame>(new (std::nothrow) dvFrame(frameSize));
        if (!f || f->size() != frameSize)
            return false;
        frames.push_back(std::move(f));
    }
    internal::semaphoreGuard guard(_lock);
    _frames = std::move(frames);
    _frameSize = frameSize;
    _count = count;
    _in = _out = 0;
    return true;
}

void dvFramePool::done()
{
    internal::semaphoreGuard guard(_lock);
    _frames.clear();
    _count = 0;
    _frameSize = 0;
    _in = _out = ~0ULL;
}

// The caller holds _lock.
void dvFramePool::_clearIds()
{
    for (auto& f : _frames)
        f->setId(dvFrame::noId);
}

void dvFramePool::flush()
{
    internal::semaphoreGuard guard(_lock);
    _in = _out = 0;
    _clearIds();
}

void dvFramePool::set(uint64_t n)
{
    internal::semaphoreGuard guard(_lock);
    _in = _out = n;
    _clearIds();
}

dvFrame* dvFramePool::frame(uint64_t n)
{
    internal::semaphoreGuard guard(_lock);
    // With 8 frames, n = 19 gives slot 3; the test of _count also keeps the modulo from dividing
    // by zero.
    return _count ? _frames[n % _count].get() : nullptr;
}

dvFrame* dvFramePool::findFrame(uint64_t id)
{
    internal::semaphoreGuard guard(_lock);
    for (auto& f : _frames)
        if (f->id() == id)
            return f.get();
    return nullptr;
}

dvFrame* dvFramePool::findOldest()
{
    internal::semaphoreGuard guard(_lock);
    dvFrame* oldest = nullptr;
    for (auto& f : _frames)
        if (!oldest || f->access() < oldest->access())
            oldest = f.get();
    return oldest;
}

void dvFramePool::resetAccess()
{
    internal::semaphoreGuard guard(_lock);
    for (auto& f : _frames)
        f->access() = -1;
}

void dvFramePool::lowerAccess()
{
    internal::semaphoreGuard guard(_lock);
    for (auto& f : _frames)
        --f->access();
}

uint64_t dvFramePool::inPos()
{
    internal::semaphoreGuard guard(_lock);
    return _in;
}

uint64_t dvFramePool::outPos()
{
    internal::semaphoreGuard guard(_lock);
    return _out;
}

uint64_t dvFramePool::incIn()
{
    internal::semaphoreGuard guard(_lock);
    return _in++;
}

uint64_t dvFramePool::incOut()
{
    internal::semaphoreGuard guard(_lock);
    return _out++;
}

uint64_t dvFramePool::correctOut()
{
    internal::semaphoreGuard guard(_lock);
    // With 8 frames and _in = 20, _out becomes 16.
    _out = _in - _count / 2;
    return _out;
}

int64_t dvFramePool::advantage()
{
    internal::semaphoreGuard guard(_lock);
    return static_cast<int64_t>(_in - _out);
}

bool dvFramePool::overrun()
{
    internal::semaphoreGuard guard(_lock);
    // With 8 frames, _in = 17 and _out = 10 give 8, which counts as an overrun. The signed
    // comparison keeps a reader slightly ahead of the writer from looking like a huge lead.
    return static_cast<int64_t>(_in - _out + 1) >= static_cast<int64_t>(_count);
}

bool dvFramePool::underrun()
{
    internal::semaphoreGuard guard(_lock);
    return _out >= _in;
}

uint32_t dvFramePool::frameSize()
{
    internal::semaphoreGuard guard(_lock);
    return _frameSize;
}

uint32_t dvFramePool::count()
{
    internal::semaphoreGuard guard(_lock);
    return _count;
}

} // namespace vvideo
