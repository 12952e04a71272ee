/*
 * Tests the platform's memory allocator through IMemAllocator and IMediaSample. The cases follow
 * its life: properties are set, buffers committed, samples handed out and returned, and the
 * allocator decommitted or let go while samples are still out. Several cases commit a single
 * buffer, so that holding one sample is enough to exhaust the allocator.
 */
#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/dshow/kit/comPtr.h"
#include "platform/dshow/samples.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::dshowkit::ComPtr;

namespace {

// Gives each test a new allocator with no properties set; tests that need buffers call commit
// first.
class MemAllocator : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                   allocator.outVoid()),
                  S_OK);
    }

    // `count` buffers of `size` bytes, committed.
    void commit(LONG count, LONG size)
    {
        // The fields are buffer count, buffer size, alignment and prefix; an alignment of 1 puts
        // no demand on the address.
        ALLOCATOR_PROPERTIES wanted{count, size, 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        ASSERT_EQ(allocator->SetProperties(&wanted, &actual), S_OK);
        ASSERT_EQ(allocator->Commit(), S_OK);
    }

    ComPtr<IMemAllocator> allocator;
};

TEST_F(MemAllocator, RefusesPropertiesItCannotKeep)
{
    // Each refused row breaks one rule and is otherwise acceptable. The gigabyte row asks for 1024
    // buffers of 2 MiB, 2 GiB in all, a product that no longer fits a 32-bit LONG. The accepted
    // row stands last because the checks after the loop read back its alignment and prefix.
    const struct {
        const char* name;
        ALLOCATOR_PROPERTIES wanted;
        HRESULT expected;
    } rows[] = {
        {"alignment of 0", {2, 100, 0, 0}, VFW_E_BADALIGN},
        {"alignment of 3", {2, 100, 3, 0}, VFW_E_BADALIGN},
        {"no buffers", {0, 100, 1, 0}, E_INVALIDARG},
        {"empty buffers", {2, 0, 1, 0}, E_INVALIDARG},
        {"negative prefix", {2, 100, 1, -1}, E_INVALIDARG},
        {"more than a gigabyte", {1024, 2 * 1024 * 1024, 1, 0}, E_OUTOFMEMORY},
        {"aligned with a prefix", {2, 100, 16, 8}, S_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ALLOCATOR_PROPERTIES wanted = row.wanted;
        ALLOCATOR_PROPERTIES actual{};
        EXPECT_EQ(allocator->SetProperties(&wanted, &actual), row.expected);
    }
    ALLOCATOR_PROPERTIES kept{};
    ASSERT_EQ(allocator->GetProperties(&kept), S_OK);
    EXPECT_EQ(kept.cbAlign, 16);
    EXPECT_EQ(kept.cbPrefix, 8);
}

TEST_F(MemAllocator, HandsOutBuffersOnlyWhileCommitted)
{
    ComPtr<IMediaSample> sample;
    // No sizes have been set yet, so there is nothing to commit.
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
    commit(2, 100);
    ALLOCATOR_PROPERTIES wanted{1, 10, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(allocator->SetProperties(&wanted, &actual), VFW_E_ALREADY_COMMITTED);

    ASSERT_EQ(allocator->GetBuffer(sample.out(), nullptr, nullptr, 0), S_OK);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->GetSize(), 100);
    EXPECT_EQ(sample->GetActualDataLength(), 100) << "a fresh buffer counts as full";

    // Decommitting succeeds with a sample still out, but the properties stay locked until that
    // sample returns. New requests are refused from here on.
    ASSERT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(allocator->SetProperties(&wanted, &actual), VFW_E_BUFFERS_OUTSTANDING);
    ComPtr<IMediaSample> refused;
    EXPECT_EQ(allocator->GetBuffer(refused.out(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_FALSE(refused);
    sample.reset();
    EXPECT_EQ(allocator->SetProperties(&wanted, &actual), S_OK) << "every buffer came back";
}

// Uses raw pointers, since the test checks the counts that Release returns and compares the
// address of the sample handed out later.
TEST_F(MemAllocator, SampleComesBackOnItsLastReleaseWithItsFlagsCleared)
{
    commit(1, 64);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME start = 10;
    REFERENCE_TIME end = 20;
    EXPECT_EQ(sample->SetTime(&start, &end), S_OK);
    EXPECT_EQ(sample->SetMediaTime(&start, &end), S_OK);
    EXPECT_EQ(sample->SetSyncPoint(TRUE), S_OK);
    EXPECT_EQ(sample->SetDiscontinuity(TRUE), S_OK);
    EXPECT_EQ(sample->SetPreroll(TRUE), S_OK);
    // One byte more than the buffer holds is refused; the 12 set next must be gone when the buffer
    // is handed out again.
    EXPECT_EQ(sample->SetActualDataLength(65), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(12), S_OK);
    REFERENCE_TIME a = 0;
    REFERENCE_TIME b = 0;
    EXPECT_EQ(sample->GetTime(&a, &b), S_OK);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);

    sample->AddRef();
    EXPECT_EQ(sample->Release(), 1u) << "still out: one reference left";
    EXPECT_EQ(sample->Release(), 0u);

    IMediaSample* again = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&again, nullptr, nullptr, 0), S_OK) << "the one buffer is free again";
    // With one buffer in the allocator, the next sample must be the same object, so the checks
    // below show that its old state was wiped.
    EXPECT_EQ(again, sample);
    EXPECT_EQ(again->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(again->GetMediaTime(&a, &b), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(again->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(again->IsDiscontinuity(), S_FALSE);
    EXPECT_EQ(again->IsPreroll(), S_FALSE);
    EXPECT_EQ(again->GetActualDataLength(), 64);
    // A start without a stop is allowed: GetTime then reports a stop one unit after the start,
    // here 11 for a start of 10.
    EXPECT_EQ(again->SetTime(&start, nullptr), S_OK);
    EXPECT_EQ(again->GetTime(&a, &b), VFW_S_NO_STOP_TIME);
    EXPECT_EQ(b, start + 1);
    again->Release();
}

// Passes whichever thread gets ahead: the waiter either blocks until the reset or finds the buffer
// already free. In both cases it must receive the only sample there is.
TEST_F(MemAllocator, GetBufferWaitsForAReturnedSample)
{
    commit(1, 16);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(allocator->GetBuffer(held.out(), nullptr, nullptr, 0), S_OK);
    IMediaSample* expected = held.get();

    std::atomic<IMediaSample*> got{nullptr};
    std::thread waiter([&] {
        IMediaSample* s = nullptr;
        // The reference moves to the main thread through got, which releases it after the join.
        if (allocator->GetBuffer(&s, nullptr, nullptr, 0) == S_OK)
            got = s;
    });
    held.reset();
    waiter.join();
    EXPECT_EQ(got.load(), expected);
    got.load()->Release();
}

// The same flag is used with a free buffer and without one: it changes the answer only when the
// call would otherwise have to wait.
TEST_F(MemAllocator, NoWaitAnswersAtOnceWhenEveryBufferIsOut)
{
    commit(1, 16);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(allocator->GetBuffer(held.out(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    ComPtr<IMediaSample> second;
    EXPECT_EQ(allocator->GetBuffer(second.out(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_FALSE(second);
    held.reset();
    EXPECT_EQ(allocator->GetBuffer(second.out(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
}

// The held sample keeps the only buffer out for the whole test, so none of the three callers can
// succeed.
TEST_F(MemAllocator, DecommitWakesEveryBlockedCaller)
{
    commit(1, 16);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(allocator->GetBuffer(held.out(), nullptr, nullptr, 0), S_OK);

    std::atomic<int> asked{0};
    // Each thread writes only its own element, and the main thread reads them after the joins, so
    // no lock is needed.
    HRESULT answers[3] = {S_OK, S_OK, S_OK};
    std::vector<std::thread> waiters;
    for (HRESULT& answer : answers)
        waiters.emplace_back([&] {
            // Counted just before the call, so a thread may not be blocked yet when Decommit runs;
            // it then gets the same answer on entering.
            ++asked;
            IMediaSample* s = nullptr;
            answer = allocator->GetBuffer(&s, nullptr, nullptr, 0);
            if (s)
                s->Release();
        });
    ASSERT_TRUE(vtest::waitFor([&] { return asked == 3; }));
    ASSERT_EQ(allocator->Decommit(), S_OK);
    for (std::thread& t : waiters)
        t.join();
    for (HRESULT answer : answers)
        EXPECT_EQ(answer, VFW_E_NOT_COMMITTED);
}

TEST_F(MemAllocator, SampleOutKeepsItsAllocator)
{
    commit(2, 16);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.out(), nullptr, nullptr, 0), S_OK);
    // Drops the test's reference while a sample is out; the sample alone must now keep the buffer
    // memory alive.
    allocator.reset();
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    // Index 15 is the last byte of the 16-byte buffer.
    data[15] = 0x5A; // the buffer is still there (the sanitizer build checks)
    sample.reset();
}

} // namespace
