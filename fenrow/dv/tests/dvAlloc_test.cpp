/*
 * Checks the life of a dvAlloc: it makes its allocator when constructed, gives samples between
 * init and done, and can be given a new allocator with create. Two tests register a class object
 * of their own for the system's memory allocator, so that a counting allocator on the stack shows
 * which calls reach it and whether its references come back. The others use the real allocator,
 * where a full pool makes a caller wait. Each thread that makes an allocator or asks for samples
 * joins COM first, except in the last test, which shows what happens without it.
 */
#include "fenrow/dv/dvAlloc.h"
#include "fenrow/dv/tests/dvTestFilters.h"
#include "platform/com/classes.h"
#include "platform/sys/kernel.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// An allocator that counts what it is asked, registered in place of the system's for a test.
class countingAllocator : public IMemAllocator {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // Only these two interfaces are known; the reference added for them has to be given back
        // by whoever asked.
        if (iid != IID_IUnknown && iid != IID_IMemAllocator) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; } // lives on the test's stack
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        ++calls;
        // Keeps the request, so a test can see which argument of init went into which property.
        asked = *request;
        *actual = *request;
        return S_OK;
    }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES*) override { return ++calls, S_OK; }
    HRESULT Commit() override { return ++calls, S_OK; }
    // Counted apart from `calls`, so a Decommit made by done does not disturb a comparison of that
    // number.
    HRESULT Decommit() override { return ++decommits, S_OK; }
    // Refuses every request, so a false from getSample after init can be the allocator's own
    // answer, and the rise in `calls` shows that it was asked.
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override
    {
        ++calls;
        *sample = nullptr;
        return VFW_E_NOT_COMMITTED;
    }
    HRESULT ReleaseBuffer(IMediaSample*) override { return ++calls, S_OK; }

    // Starts at 1 for the test's own reference; back at 1 means that everything handed out was
    // returned.
    std::atomic<ULONG> refs{1};
    int calls = 0;
    int decommits = 0;
    ALLOCATOR_PROPERTIES asked{};
};

// Answers each CreateInstance with the one allocator it was given. It lives on the stack like that
// allocator, so its counts are fixed numbers and nothing is deleted at the last Release.
class factory : public IClassFactory {
public:
    explicit factory(countingAllocator& made) : _made(made) {}
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = (iid == IID_IUnknown || iid == IID_IClassFactory) ? static_cast<IClassFactory*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override { return _made.QueryInterface(iid, object); }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    countingAllocator& _made;
};

} // namespace

TEST(DvAlloc, NoSampleBeforeInitWithoutAskingTheAllocator)
{
    dvtest::comThread com;
    countingAllocator allocator;
    factory made(allocator);
    DWORD cookie = 0;
    // The registration must stand before the dvAlloc is constructed, because the constructor is
    // what asks for the class. Once it has its allocator, the registration can be revoked.
    ASSERT_EQ(CoRegisterClassObject(CLSID_MemoryAllocator, &made, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    {
        vvideo::dvAlloc alloc;
        CoRevokeClassObject(cookie);
        IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
        EXPECT_FALSE(alloc.getSample(&sample, -1, -1));
        EXPECT_EQ(allocator.calls, 0);

        ASSERT_TRUE(alloc.init(144000, 8, 0, 1));
        EXPECT_EQ(allocator.asked.cBuffers, 8);
        EXPECT_EQ(allocator.asked.cbBuffer, 144000);
        EXPECT_EQ(allocator.asked.cbAlign, 1);
        EXPECT_EQ(allocator.asked.cbPrefix, 0);
        EXPECT_FALSE(alloc.getSample(nullptr, -1, -1));
        // Taken after init and the null request, so only the calls that follow are measured.
        const int before = allocator.calls;
        EXPECT_FALSE(alloc.getSample(&sample, 0, 400000)) << "the allocator's answer";
        EXPECT_EQ(allocator.calls, before + 1);
        alloc.done();
        EXPECT_FALSE(alloc.getSample(&sample, -1, -1));
        EXPECT_EQ(allocator.calls, before + 1) << "not asked after done";
    }
    // The dvAlloc is gone at the end of the block above, so only the test's own reference may be
    // left.
    EXPECT_EQ(allocator.refs, 1u) << "every reference given back";
}

TEST(DvAlloc, AccessorsReachTheAllocatorHeld)
{
    dvtest::comThread com;
    countingAllocator allocator;
    factory made(allocator);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_MemoryAllocator, &made, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    {
        vvideo::dvAlloc alloc;
        CoRevokeClassObject(cookie);
        EXPECT_EQ(static_cast<IMemAllocator*>(alloc), static_cast<IMemAllocator*>(&allocator));
        EXPECT_EQ(alloc.threadID(), GetCurrentThreadId());
        EXPECT_EQ(alloc.count(), 0u);
        ALLOCATOR_PROPERTIES props{};
        EXPECT_EQ(alloc->GetProperties(&props), S_OK);
        // Exactly one call: neither the constructor nor the conversion to a pointer asked the
        // allocator for anything.
        EXPECT_EQ(allocator.calls, 1) << "the call reached the allocator held";
        const ULONG refs = allocator.refs;
        ASSERT_TRUE(alloc.init(144000, 8, 0, 1));
        EXPECT_EQ(alloc.count(), 8u);
        alloc.done();
        EXPECT_EQ(alloc.count(), 0u);
        EXPECT_EQ(allocator.refs, refs) << "the accessors add no reference";
    }

    // A new allocator made on another thread belongs to that thread.
    vvideo::dvAlloc alloc;
    const DWORD mine = GetCurrentThreadId();
    EXPECT_EQ(alloc.threadID(), mine);
    DWORD other = 0;
    // The join comes before `other` is read, so the plain variable needs no lock. The registration
    // was revoked above, so this allocator is not the counting one.
    std::thread([&] {
        dvtest::comThread threadCom;
        other = GetCurrentThreadId();
        EXPECT_TRUE(alloc.create());
    }).join();
    EXPECT_NE(other, mine);
    EXPECT_EQ(alloc.threadID(), other);
    EXPECT_NE(static_cast<IMemAllocator*>(alloc), nullptr);
}

TEST(DvAlloc, SamplesWaitForAFreeBuffer)
{
    dvtest::comThread com;
    vvideo::dvAlloc alloc;
    // Two buffers, both taken below, so a third request has to wait for a Release.
    ASSERT_TRUE(alloc.init(1000, 2, 0, 1));
    IMediaSample* first = nullptr;
    IMediaSample* second = nullptr;
    ASSERT_TRUE(alloc.getSample(&first, -1, -1));
    ASSERT_TRUE(alloc.getSample(&second, 0, 400000));
    EXPECT_EQ(first->GetSize(), 1000);

    std::atomic<bool> got{false};
    IMediaSample* third = nullptr;
    std::thread waiter([&] {
        dvtest::comThread threadCom;
        got = alloc.getSample(&third, -1, -1);
    });
    // This puts the buffer back into the pool, which lets the waiting thread's getSample finish.
    first->Release();
    EXPECT_TRUE(vtest::waitFor([&] { return got.load(); })) << "a buffer came back";
    waiter.join();
    // `third` is written by the other thread and is read only after the join.
    ASSERT_NE(third, nullptr);
    third->Release();
    second->Release();

    // A new allocator for this thread; it needs init before it gives samples.
    EXPECT_TRUE(alloc.create());
    IMediaSample* none = nullptr;
    EXPECT_FALSE(alloc.getSample(&none, -1, -1));
    // The new allocator takes sizes of its own: 500 bytes here, where the first one had 1000.
    EXPECT_TRUE(alloc.init(500, 1, 0, 1));
    ASSERT_TRUE(alloc.getSample(&none, -1, -1));
    EXPECT_EQ(none->GetSize(), 500);
    none->Release();
}

TEST(DvAlloc, WithoutComNothingIsMade)
{
    // A thread that never joined COM gets no allocator, and so no samples.
    vvideo::dvAlloc alloc;
    EXPECT_EQ(static_cast<IMemAllocator*>(alloc), nullptr);
    // All bits set stands for no thread, as there is no allocator to belong to one.
    EXPECT_EQ(alloc.threadID(), 0xFFFFFFFFu);
    EXPECT_FALSE(alloc.init(1000, 2, 0, 1));
    EXPECT_EQ(alloc.count(), 0u);
    IMediaSample* sample = nullptr;
    EXPECT_FALSE(alloc.getSample(&sample, -1, -1));
}
