/*
 * Tests the system clock through IReferenceClock: its time scale, one-time advises that set an
 * event, and periodic ones that release a semaphore. Waits for an expected tick have a generous
 * deadline, while a tick that must not come is checked with a zero timeout. To know that enough
 * time has passed for such a check, the tests watch a second advise of the same period instead of
 * sleeping.
 */
#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/dshow/clock.h"
#include "platform/dshow/kit/comPtr.h"
#include "platform/sys/kernel.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::dshowkit::ComPtr;

namespace {

// Far longer than any tick of these tests: a wait that long means the tick never came.
constexpr DWORD kTickDeadline = 10000;
// 10 ms in 100-ns units.
constexpr REFERENCE_TIME kPeriod = 100000;

REFERENCE_TIME steadyNow()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // Converts to the clock's own unit, ten million to the second, so that the two readings
    // compare directly.
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class SystemClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                   clock.outVoid()),
                  S_OK);
    }

    // A semaphore of one count, as the pumps of the playback filters use.
    static HANDLE semaphore() { return CreateSemaphoreW(nullptr, 0, 1, nullptr); }

    REFERENCE_TIME now()
    {
        REFERENCE_TIME t = 0;
        EXPECT_EQ(clock->GetTime(&t), S_OK);
        return t;
    }

    // The first tick is due at once and the others follow 10 ms apart. The cookie is what Unadvise
    // needs to end the advise; callers that drop it leave it running until the clock goes.
    DWORD_PTR periodic(HANDLE sem)
    {
        DWORD_PTR cookie = 0;
        EXPECT_EQ(clock->AdvisePeriodic(now(), kPeriod, reinterpret_cast<HSEMAPHORE>(sem), &cookie), S_OK);
        return cookie;
    }

    ComPtr<IReferenceClock> clock;
};

// Reading the steady clock before and after brackets the reading under test. That holds only if
// both share the same epoch as well as the same unit.
TEST_F(SystemClock, RunsOnTheMonotonicClockIn100NanosecondUnits)
{
    const REFERENCE_TIME before = steadyNow();
    const REFERENCE_TIME t = now();
    const REFERENCE_TIME after = steadyNow();
    EXPECT_LE(before, t);
    EXPECT_LE(t, after);
    EXPECT_LE(t, now());
}

TEST_F(SystemClock, AdviseTimeSetsTheEventOnceTheTimeHasCome)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD_PTR cookie = 0;
    // The due time is the sum of the first two arguments, here 10 ms from now.
    ASSERT_EQ(clock->AdviseTime(now(), kPeriod, reinterpret_cast<HEVENT>(event), &cookie), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, kTickDeadline), WAIT_OBJECT_0);
    EXPECT_EQ(clock->Unadvise(cookie), S_FALSE) << "a one-time advise ends when it fired";

    // The event is a manual-reset one and still set from the first advise; without this the second
    // wait would succeed at once and prove nothing.
    ResetEvent(event);
    ASSERT_EQ(clock->AdviseTime(0, 0, reinterpret_cast<HEVENT>(event), &cookie), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, kTickDeadline), WAIT_OBJECT_0) << "a time passed long ago";
    CloseHandle(event);
}

TEST_F(SystemClock, PeriodicTicksArriveUntilUnadvised)
{
    HANDLE ticks = semaphore();
    HANDLE witness = semaphore();
    const DWORD_PTR cookie = periodic(ticks);
    periodic(witness);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(WaitForSingleObject(ticks, kTickDeadline), WAIT_OBJECT_0) << "tick " << i;

    // S_OK tells that the advise was still active, unlike the S_FALSE for one that has already
    // ended.
    ASSERT_EQ(clock->Unadvise(cookie), S_OK);
    WaitForSingleObject(ticks, 0); // a tick released before Unadvise returned
    // The witness ticks on at the same period, so the stopped advise had its chances.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(WaitForSingleObject(witness, kTickDeadline), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ticks, 0), WAIT_TIMEOUT);
    CloseHandle(ticks);
    CloseHandle(witness);
}

// Nobody waits on the first semaphore while the witness receives four ticks, so several ticks find
// it already at its maximum count of 1. One wait then succeeds and the next must time out.
TEST_F(SystemClock, TickFindingTheSemaphoreFullIsLost)
{
    HANDLE ticks = semaphore();
    HANDLE witness = semaphore();
    periodic(ticks);
    periodic(witness);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(WaitForSingleObject(witness, kTickDeadline), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ticks, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ticks, 0), WAIT_TIMEOUT) << "the missed ticks were not queued";
    clock.reset(); // the clock's thread ends with it, before the semaphores go
    CloseHandle(ticks);
    CloseHandle(witness);
}

// Each call has one bad argument: a zero period, a negative start, a null handle or a null cookie
// pointer. Unadvise with a cookie never handed out is no error and answers S_FALSE.
TEST_F(SystemClock, RefusesBadAdvises)
{
    HANDLE sem = semaphore();
    DWORD_PTR cookie = 0;
    const auto handle = reinterpret_cast<HSEMAPHORE>(sem);
    EXPECT_EQ(clock->AdvisePeriodic(0, 0, handle, &cookie), E_INVALIDARG);
    EXPECT_EQ(clock->AdvisePeriodic(-1, kPeriod, handle, &cookie), E_INVALIDARG);
    EXPECT_EQ(clock->AdvisePeriodic(0, kPeriod, 0, &cookie), E_INVALIDARG);
    EXPECT_EQ(clock->AdvisePeriodic(0, kPeriod, handle, nullptr), E_POINTER);
    EXPECT_EQ(clock->AdviseTime(0, 0, 0, &cookie), E_INVALIDARG);
    EXPECT_EQ(clock->Unadvise(12345), S_FALSE);
    CloseHandle(sem);
}

} // namespace
