#include "fenrow/dv/dvFramePool.h"

#include <new>

namespace vvideo {

namespace {

// The pool's lock for one operation, waited for without a limit.
class poolLock {
public:
    explicit poolLock(vcore::semaphore& lock) : _lock(lock) { _lock.lock(-1); }
    ~poolLock() { _lock.unlock(); }
    poolLock(const poolLock&) = delete;
    poolLock& operator=(const poolLock&) = delete;

private:
    vcore::semaphore& _lock;
};

} // namespace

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
    std::vector<std::unique_ptr<dvFrame>> frames;
    frames.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto f = std::unique_ptr<dvFrame>(new (std::nothrow) dvFrame(frameSize));
        if (!f || f->size() != frameSize)
            return false;
        frames.push_back(std::move(f));
    }
    poolLock guard(_lock);
    _frames = std::move(frames);
    _frameSize = frameSize;
    _count = count;
    _in = _out = 0;
    return true;
}

void dvFramePool::done()
{
    poolLock guard(_lock);
    _frames.clear();
    _count = 0;
    _frameSize = 0;
    _in = _out = ~0ULL;
}

void dvFramePool::_clearIds()
{
    for (auto& f : _frames)
        f->setId(dvFrame::noId);
}

void dvFramePool::flush()
{
    poolLock guard(_lock);
    _in = _out = 0;
    _clearIds();
}

void dvFramePool::set(uint64_t n)
{
    poolLock guard(_lock);
    _in = _out = n;
    _clearIds();
}

dvFrame* dvFramePool::frame(uint64_t n)
{
    poolLock guard(_lock);
    return _count ? _frames[n % _count].get() : nullptr;
}

dvFrame* dvFramePool::findFrame(uint64_t id)
{
    poolLock guard(_lock);
    for (auto& f : _frames)
        if (f->id() == id)
            return f.get();
    return nullptr;
}

dvFrame* dvFramePool::findOldest()
{
    poolLock guard(_lock);
    dvFrame* oldest = nullptr;
    for (auto& f : _frames)
        if (!oldest || f->access() < oldest->access())
            oldest = f.get();
    return oldest;
}

void dvFramePool::resetAccess()
{
    poolLock guard(_lock);
    for (auto& f : _frames)
        f->access() = -1;
}

void dvFramePool::lowerAccess()
{
    poolLock guard(_lock);
    for (auto& f : _frames)
        --f->access();
}

uint64_t dvFramePool::inPos()
{
    poolLock guard(_lock);
    return _in;
}

uint64_t dvFramePool::outPos()
{
    poolLock guard(_lock);
    return _out;
}

uint64_t dvFramePool::incIn()
{
    poolLock guard(_lock);
    return _in++;
}

uint64_t dvFramePool::incOut()
{
    poolLock guard(_lock);
    return _out++;
}

uint64_t dvFramePool::correctOut()
{
    poolLock guard(_lock);
    _out = _in - _count / 2;
    return _out;
}

int64_t dvFramePool::advantage()
{
    poolLock guard(_lock);
    return static_cast<int64_t>(_in - _out);
}

bool dvFramePool::overrun()
{
    poolLock guard(_lock);
    return static_cast<int64_t>(_in - _out + 1) >= static_cast<int64_t>(_count);
}

bool dvFramePool::underrun()
{
    poolLock guard(_lock);
    return _out >= _in;
}

uint32_t dvFramePool::frameSize()
{
    poolLock guard(_lock);
    return _frameSize;
}

uint32_t dvFramePool::count()
{
    poolLock guard(_lock);
    return _count;
}

} // namespace vvideo
