// The system memory allocator and its samples.

#include "platform/dshow/internal/classes.h"

#include "platform/dshow/samples.h"
#include "platform/internal/comObject.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace platform::dshow {

namespace {

using platform::internal::answerAs;

// Asking for more than this in all buffers together is refused: sizes come from filters that
// read them from streams.
constexpr int64_t kMaxTotalBytes = int64_t{1} << 30;

// Hands out a fixed set of memory buffers as reference-counted samples and takes them back for
// reuse. SetProperties records the sizes, Commit makes the buffers, GetBuffer moves one from the
// free list to a caller, and the sample's last Release sends it back through ReleaseBuffer.
// Decommit stops this and wakes the waiters, but the memory stays until no sample is out. The
// allocator's state is kept under one mutex; a sample's own fields, apart from its count, have no
// such protection.
class MemAllocator;

// One buffer of an allocator. The allocator owns it; while handed out the sample holds one
// reference to its allocator, so the allocator outlives every sample in use.
class MediaSample final : public IMediaSample {
public:
    // `data` points into `memory`, past the prefix and aligned, and `size` counts from there. The
    // reference count starts at 0 because a new sample goes to the free list first and gets its
    // reference in handOut.
    MediaSample(IMemAllocator* owner, std::unique_ptr<BYTE[]> memory, BYTE* data, LONG size)
        : owner_(owner), memory_(std::move(memory)), data_(data), size_(size)
    {
    }

    // A sample leaving the allocator: one reference, no times, no flags, full of data.
    void handOut()
    {
        refs_ = 1;
        hasTime_ = hasStop_ = hasMediaTime_ = false;
        sync_ = preroll_ = discontinuity_ = false;
        actual_ = size_;
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMediaSample)
            return answerAs<IMediaSample>(this, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The test below uses the result of this one atomic step, so two threads letting go
        // together cannot both see 0 and return the sample twice.
        const ULONG left = --refs_;
        // The allocator takes the sample back; it may free it, so nothing here touches it after.
        if (left == 0)
            owner_->ReleaseBuffer(this);
        return left;
    }

    HRESULT GetPointer(BYTE** buffer) override
    {
        if (!buffer)
            return E_POINTER;
        *buffer = data_;
        return S_OK;
    }
    LONG GetSize() override { return size_; }

    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override
    {
        if (!start || !end)
            return E_POINTER;
        if (!hasTime_)
            return VFW_E_SAMPLE_TIME_NOT_SET;
        *start = start_;
        // Without a stop time the end is filled in as one unit after the start (500 gives 501),
        // and the different success code tells the caller that it was not stored.
        if (hasStop_) {
            *end = stop_;
            return S_OK;
        }
        *end = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override
    {
        if (!start) {
            if (end)
                return E_POINTER;
            hasTime_ = hasStop_ = false;
            return S_OK;
        }
        hasTime_ = true;
        start_ = *start;
        hasStop_ = end != nullptr;
        stop_ = end ? *end : 0;
        return S_OK;
    }

    HRESULT IsSyncPoint() override { return sync_ ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(BOOL on) override
    {
        sync_ = on != FALSE;
        return S_OK;
    }
    HRESULT IsPreroll() override { return preroll_ ? S_OK : S_FALSE; }
    HRESULT SetPreroll(BOOL on) override
    {
        preroll_ = on != FALSE;
        return S_OK;
    }
    LONG GetActualDataLength() override { return actual_; }
    HRESULT SetActualDataLength(LONG length) override
    {
        if (length < 0 || length > size_)
            return VFW_E_BUFFER_OVERFLOW;
        actual_ = length;
        return S_OK;
    }
    HRESULT IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
    HRESULT SetDiscontinuity(BOOL on) override
    {
        discontinuity_ = on != FALSE;
        return S_OK;
    }

    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override
    {
        if (!start || !end)
            return E_POINTER;
        if (!hasMediaTime_)
            return VFW_E_MEDIA_TIME_NOT_SET;
        *start = mediaStart_;
        *end = mediaStop_;
        return S_OK;
    }
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) override
    {
        if (!start) {
            hasMediaTime_ = false;
            return S_OK;
        }
        hasMediaTime_ = true;
        mediaStart_ = *start;
        // A null end is stored as the start, so GetMediaTime then answers S_OK with an empty
        // range.
        mediaStop_ = end ? *end : *start;
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{0};
    IMemAllocator* owner_; // the allocator that owns this sample
    std::unique_ptr<BYTE[]> memory_;
    BYTE* data_;
    LONG size_;
    LONG actual_ = 0;
    bool hasTime_ = false;
    bool hasStop_ = false;
    bool hasMediaTime_ = false;
    bool sync_ = false;
    bool preroll_ = false;
    bool discontinuity_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = 0;
    LONGLONG mediaStart_ = 0;
    LONGLONG mediaStop_ = 0;
};

class MemAllocator final : public platform::internal::ComObject<IMemAllocator> {
public:
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        if (!request || !actual)
            return E_POINTER;
        const ALLOCATOR_PROPERTIES r = *request;
        // A power of 2 shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8
        // and is refused. The rounding mask in makeBuffers depends on this.
        if (r.cbAlign <= 0 || (r.cbAlign & (r.cbAlign - 1)) != 0)
            return VFW_E_BADALIGN;
        if (r.cBuffers <= 0 || r.cbBuffer <= 0 || r.cbPrefix < 0)
            return E_INVALIDARG;
        // Summed in 64 bits, and one buffer is tested before the product: with its size held to
        // 2^30 and the count below 2^31, the product stays below 2^61 and cannot overflow.
        const int64_t each = int64_t{r.cbBuffer} + r.cbPrefix + r.cbAlign;
        if (each > kMaxTotalBytes || each * r.cBuffers > kMaxTotalBytes)
            return E_OUTOFMEMORY;
        std::lock_guard<std::mutex> guard(lock_);
        if (committed_)
            return VFW_E_ALREADY_COMMITTED;
        if (outstanding_)
            return VFW_E_BUFFERS_OUTSTANDING;
        freeBuffers();
        props_ = r;
        propsSet_ = true;
        *actual = props_;
        return S_OK;
    }

    HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) override
    {
        if (!properties)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(lock_);
        *properties = props_;
        return S_OK;
    }

    HRESULT Commit() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!propsSet_)
            return VFW_E_SIZENOTSET;
        if (committed_)
            return S_OK;
        // Samples still out from before a Decommit keep the old set in place, and this Commit
        // takes it up again. Its sizes still fit, as SetProperties is refused while samples are
        // out.
        if (samples_.empty() && !makeBuffers())
            return E_OUTOFMEMORY;
        committed_ = true;
        return S_OK;
    }

    HRESULT Decommit() override
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            committed_ = false;
            // With samples out the buffers must stay, as their holders still use them; the
            // ReleaseBuffer that brings back the last one frees the set.
            if (outstanding_ == 0)
                freeBuffers();
        }
        freed_.notify_all();
        return S_OK;
    }

    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) override
    {
        if (!sample)
            return E_POINTER;
        *sample = nullptr;
        std::unique_lock<std::mutex> guard(lock_);
        // A decommitted allocator passes on to the wait, which ends at once, so it gives
        // VFW_E_NOT_COMMITTED even with AM_GBF_NOWAIT.
        if ((flags & AM_GBF_NOWAIT) && committed_ && free_.empty())
            return VFW_E_TIMEOUT;
        freed_.wait(guard, [this] { return !committed_ || !free_.empty(); });
        if (!committed_)
            return VFW_E_NOT_COMMITTED;
        MediaSample* s = free_.back();
        free_.pop_back();
        ++outstanding_;
        AddRef(); // the sample's, until it comes back
        s->handOut();
        *sample = s;
        return S_OK;
    }

    HRESULT ReleaseBuffer(IMediaSample* sample) override
    {
        if (!sample)
            return E_POINTER;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // The pointer is looked up by address before it is used, so a sample of another
            // allocator gives E_INVALIDARG and changes nothing.
            MediaSample* ours = nullptr;
            for (MediaSample* s : samples_)
                if (static_cast<IMediaSample*>(s) == sample)
                    ours = s;
            if (!ours)
                return E_INVALIDARG;
            free_.push_back(ours);
            --outstanding_;
            if (!committed_ && outstanding_ == 0)
                freeBuffers();
        }
        // Waiters are woken after the lock is let go and before Release, since the condition
        // variable goes with the allocator if that was the last reference.
        freed_.notify_all();
        // The sample's reference to this allocator: it may be the last.
        Release();
        return S_OK;
    }

private:
    ~MemAllocator() { freeBuffers(); }

    // Under the lock, with the properties set.
    bool makeBuffers()
    {
        for (LONG i = 0; i < props_.cBuffers; ++i) {
            // The extra cbAlign - 1 bytes leave room to round the start up. With prefix 8, size
            // 100 and alignment 16 this is 123 bytes; memory at 0x1000 gives first = 0x1008 and
            // data = 0x1010, so the usable bytes end at 0x1074, inside the block's end at 0x107B.
            const size_t bytes = size_t(props_.cbPrefix) + props_.cbBuffer + props_.cbAlign - 1;
            std::unique_ptr<BYTE[]> memory(new (std::nothrow) BYTE[bytes]());
            if (!memory) {
                freeBuffers();
                return false;
            }
            const uintptr_t first = reinterpret_cast<uintptr_t>(memory.get()) + props_.cbPrefix;
            const uintptr_t align = static_cast<uintptr_t>(props_.cbAlign);
            BYTE* data = reinterpret_cast<BYTE*>((first + align - 1) & ~(align - 1));
            auto* s = new (std::nothrow) MediaSample(this, std::move(memory), data, props_.cbBuffer);
            // A failure also drops the buffers made so far, so samples_ is empty again and a later
            // Commit starts afresh.
            if (!s) {
                freeBuffers();
                return false;
            }
            samples_.push_back(s);
            free_.push_back(s);
        }
        return true;
    }

    // Under the lock, with no sample out.
    void freeBuffers()
    {
        for (MediaSample* s : samples_)
            delete s;
        samples_.clear();
        free_.clear();
    }

    // Guards the fields below. makeBuffers and freeBuffers do not take it, as their callers may
    // already hold it.
    std::mutex lock_;
    std::condition_variable freed_;
    ALLOCATOR_PROPERTIES props_{};
    bool propsSet_ = false;
    bool committed_ = false;
    std::vector<MediaSample*> samples_; // owned
    std::vector<MediaSample*> free_;
    // Samples handed out and not yet back: samples_.size() minus free_.size().
    LONG outstanding_ = 0;
};

} // namespace

HRESULT createMemAllocator(IUnknown*, REFIID iid, void** object)
{
    return platform::internal::createObject<MemAllocator>(iid, object);
}

} // namespace platform::dshow
