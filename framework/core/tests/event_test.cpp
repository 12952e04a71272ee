/*
 * Checks the event wrapper by what its waits answer. A wait with a time of 0 polls: it tells the
 * state at that moment and, on an auto-reset event, takes the signal, while isSet only looks. The
 * order of calls in each test therefore matters, since a successful wait changes what the next
 * call sees. Only one test brings in a second thread.
 */
#include "framework/core/event.h"
#include "framework/core/state.h"
#include "platform/sys/kernel.h"

#include <gtest/gtest.h>

#include <thread>

using vcore::event;

TEST(Event, IsSetDoesNotConsumeAnAutoResetEvent)
{
    event e(event::initiallySet);
    EXPECT_TRUE(e.isSet());
    EXPECT_TRUE(e.isSet());
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.isSet()) << "the wait consumed it";
}

TEST(Event, FlagsChooseResetKindAndInitialState)
{
    struct Row {
        const char* name;
        int flags;
        bool setAtFirst;
        bool setAfterWait;
    };
    // wait(0) shows the initial state and isSet afterwards shows the reset kind: AutoSet and
    // ManualSet both pass the wait, but only ManualSet is still set after it.
    const Row rows[] = {
        {"AutoNotSet", 0, false, false},
        {"AutoSet", event::initiallySet, true, false},
        {"ManualNotSet", event::manualReset, false, false},
        {"ManualSet", event::manualReset | event::initiallySet, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        event e(row.flags);
        EXPECT_EQ(e.wait(0), row.setAtFirst);
        EXPECT_EQ(e.isSet(), row.setAfterWait);
    }
}

TEST(Event, SetOnAnotherThreadEndsAWait)
{
    event e;
    std::thread setter([&] { e.set(); });
    // It does not matter which thread runs first: a signal set before the wait begins stays until
    // a wait takes it.
    EXPECT_TRUE(e.wait(INFINITE));
    setter.join();
    EXPECT_TRUE(e.set());
    EXPECT_TRUE(e.reset());
    EXPECT_FALSE(e.wait(10));
}

TEST(Event, ArrayWaitAnswersTheIndexOrMinusOne)
{
    event a;
    event b;
    void* handles[] = {a, b};
    EXPECT_EQ(event::wait(handles, 2, false, 0), -1);
    EXPECT_EQ(event::wait(handles, 2, false, 10), -1);
    b.set();
    EXPECT_EQ(event::wait(handles, 2, false, 0), 1);
    a.set();
    // The wait that answered 1 consumed b, so b needs setting again before a wait for both can
    // succeed.
    b.set();
    EXPECT_EQ(event::wait(handles, 2, true, 0), 0);
    EXPECT_FALSE(a.isSet());
    EXPECT_FALSE(b.isSet());
}

TEST(Event, NamedEventIsOpenedByName)
{
    event missing(u"vcore-test-missing-event", false, 0);
    EXPECT_EQ(missing.handle(), nullptr);
    EXPECT_FALSE(missing.set());

    event created(u"vcore-test-named-event", true, 0);
    event opened(u"vcore-test-named-event", false, 0);
    ASSERT_NE(opened.handle(), nullptr);
    // Both wrappers stand for one kernel event, so a set through one ends a wait through the
    // other.
    opened.set();
    EXPECT_TRUE(created.wait(0));
}

TEST(Event, WrappersDoNotCloseWhatTheyDoNotOwn)
{
    event owner;
    {
        event copy(owner);
        event wrapped(owner.handle());
        event assigned;
        assigned = owner;
        wrapped.set();
    }
    // The wrappers are destroyed by now. Had one of them closed the shared handle, this wait and
    // the set after it would fail.
    EXPECT_TRUE(owner.wait(0));
    EXPECT_TRUE(owner.set());
}

TEST(State, ChangeStateReplacesOnlyTheExpectedValue)
{
    vcore::state s(1);
    EXPECT_FALSE(s.changeState(0, 2));
    EXPECT_TRUE(s == 1);
    EXPECT_TRUE(s.changeState(1, 2));
    EXPECT_TRUE(s == 2);
    EXPECT_TRUE(s != 1);
}
