/*
 * Checks signals and slots: a sender keeps links made of a signal name, an object, a receiver and
 * a slot, and emitSignal calls the slots linked under a name and returns how many it called.
 * Receiver records what reaches it, so many tests connect, emit and then read its fields. Later
 * tests change links during an emission, from the slot itself or from another thread, and connect
 * slots by the plain addresses getSLOT gives. The last test covers a caller that tells a single
 * listener and uses no links.
 */
#include "framework/core/eCallback.h"
#include "framework/core/str.h"
#include "framework/core/vObject.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using vcore::vObject;

namespace {

class Sender : public vObject {};

class Receiver : public vObject {
public:
    void onPlain() { ++calls; }
    void onValues(int a, double b, long long c, unsigned d)
    {
        ++calls;
        ia = a;
        fb = b;
        lc = c;
        ud = d;
    }
    void onSender(Sender* s, int extra)
    {
        ++calls;
        seen = s;
        ia = extra;
    }
    void onOther(Receiver* r) { other = r; ++calls; }
    // Slots may be const, which is why the field written here is mutable. This one does not raise
    // `calls`.
    void onConst(int a) const { constSeen = a; }
    // Removes its own link while the sender is still emitting. A disconnect that waited here for
    // the running slot to end would never return.
    void onSelfDisconnect(Sender* s)
    {
        ++calls;
        s->disconnect(this);
    }
    // Adds a link under the name being emitted. connect finds an equal link on later runs, so the
    // number of links does not grow with each emission.
    void onConnectMore(Sender* s)
    {
        ++calls;
        s->connect(u"sig", this, this, &Receiver::onPlain);
    }

    int calls = 0;
    // These start at values other than zero, so a zero stored for a missing argument can be told
    // from a slot that never ran.
    int ia = -1;
    double fb = -1;
    long long lc = -1;
    unsigned ud = 1;
    Sender* seen = nullptr;
    // Never followed, only compared: a value other than null shows that onOther really ran and
    // stored null.
    Receiver* other = reinterpret_cast<Receiver*>(1);
    mutable int constSeen = 0;
};

// A free function has no object to record in, so it sums its arguments here; a test that uses it
// sets the sum to 0 first.
int freeCalls = 0;
void freeSlot(int v)
{
    freeCalls += v;
}

} // namespace

TEST(VObject, ConnectKeepsOneLinkPerNameFunctionAndObject)
{
    Sender s;
    Receiver r;
    Receiver other;
    // A link is told apart by name, object and slot. The second connect repeats all three, so it
    // returns true and the count stays 1. The next three each change one of them, which makes 4.
    EXPECT_TRUE(s.connect(u"sig", &r, &r, &Receiver::onPlain));
    EXPECT_TRUE(s.connect(u"sig", &r, nullptr, &Receiver::onPlain)) << "receiver is not compared";
    EXPECT_EQ(s.linkCount(), 1u);
    EXPECT_TRUE(s.connect(u"sig", &other, &other, &Receiver::onPlain));
    EXPECT_TRUE(s.connect(u"sig", &r, &r, &Receiver::onConnectMore));
    EXPECT_TRUE(s.connect(u"other", &r, &r, &Receiver::onPlain));
    EXPECT_EQ(s.linkCount(), 4u);
}

TEST(VObject, ConnectSignalAddsDuplicates)
{
    Sender s;
    Receiver r;
    // Unlike connect, this does not look at equal links, so one emission calls the slot twice.
    s.connectSignal(u"sig", &r, &r, &Receiver::onPlain);
    s.connectSignal(u"sig", &r, &r, &Receiver::onPlain);
    EXPECT_EQ(s.emitSignal(u"sig"), 2);
    EXPECT_EQ(r.calls, 2);
}

TEST(VObject, NamesAreCaseSensitiveAndUnknownNamesReachNobody)
{
    Sender s;
    Receiver r;
    s.connect(u"onData", &r, &r, &Receiver::onPlain);
    EXPECT_EQ(s.emitSignal(u"ondata"), 0);
    EXPECT_EQ(s.emitSignal(u"nobody"), 0);
    EXPECT_EQ(s.emitSignal(u"onData"), 1);
    EXPECT_EQ(r.calls, 1);
}

TEST(VObject, SlotsReadTypedArgumentsAndZerosBeyondThem)
{
    Sender s;
    Receiver r;
    s.connect(u"values", &r, &r, &Receiver::onValues);
    // 1LL << 40 does not fit in 32 bits and would arrive as 0 if arguments were passed on as int.
    s.emitSignal(u"values", 7, 2.5, 1LL << 40, 9u);
    EXPECT_EQ(r.ia, 7);
    EXPECT_EQ(r.fb, 2.5);
    EXPECT_EQ(r.lc, 1LL << 40);
    EXPECT_EQ(r.ud, 9u);
    s.emitSignal(u"values", -3);
    EXPECT_EQ(r.ia, -3);
    EXPECT_EQ(r.fb, 0.0);
    EXPECT_EQ(r.lc, 0);
    EXPECT_EQ(r.ud, 0u);
}

TEST(VObject, PointersReachOnlySlotsOfTheSameType)
{
    Sender s;
    Receiver r;
    s.connect(u"ptr", &r, &r, &Receiver::onSender);
    s.connect(u"ptr", &r, &r, &Receiver::onOther);
    // An argument carries its pointer type along. A slot that expects another type is still
    // called, but with null, so slots with pointer parameters must be ready for null. onOther
    // takes one parameter and the surplus 4 is ignored.
    s.emitSignal(u"ptr", &s, 4);
    EXPECT_EQ(r.seen, &s);
    EXPECT_EQ(r.ia, 4);
    EXPECT_EQ(r.other, nullptr) << "a Sender* is not a Receiver*";
}

TEST(VObject, ConstMembersAndFreeFunctions)
{
    Sender s;
    Receiver r;
    freeCalls = 0;
    s.connect(u"n", &r, &r, &Receiver::onConst);
    s.connectFunc(u"n", &freeSlot);
    // The free function counts like a member slot. freeCalls grows by the value 5, not by one
    // call.
    EXPECT_EQ(s.emitSignal(u"n", 5), 2);
    EXPECT_EQ(r.constSeen, 5);
    EXPECT_EQ(freeCalls, 5);
}

TEST(VObject, SlotsRunInConnectionOrder)
{
    // Static because a local class cannot use automatic variables of the function around it; it is
    // cleared below since it keeps its content when the test is repeated in one process.
    static std::vector<int> order;
    order.clear();
    struct Recorder : vObject {
        explicit Recorder(int id) : id(id) {}
        void hit() { order.push_back(id); }
        int id;
    };
    Sender s;
    Recorder a(1), b(2), c(3);
    // b goes first so that the order of connection differs from that of the ids and of the
    // declarations.
    s.connect(u"sig", &b, &b, &Recorder::hit);
    s.connect(u"sig", &a, &a, &Recorder::hit);
    s.connect(u"sig", &c, &c, &Recorder::hit);
    s.emitSignal(u"sig");
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

TEST(VObject, SenderNamesTheEmitterAndStaysSet)
{
    Sender s1;
    Sender s2;
    Receiver r;
    EXPECT_EQ(r.sender(), nullptr);
    s1.connect(u"sig", &r, &r, &Receiver::onPlain);
    // The slot still runs on r, but without a receiver there is nobody to tell the sender to. A
    // slot that calls sender() must be connected with its receiver, or it sees an older emitter or
    // null.
    s2.connect(u"sig", &r, nullptr, &Receiver::onPlain);
    s1.emitSignal(u"sig");
    EXPECT_EQ(r.sender(), &s1);
    s2.emitSignal(u"sig");
    EXPECT_EQ(r.sender(), &s1) << "a link without receiver does not set it";
}

TEST(VObject, SlotDisconnectingItselfIsNotCalledAgain)
{
    Sender s;
    Receiver quitter;
    Receiver stayer;
    s.connect(u"sig", &quitter, &quitter, &Receiver::onSelfDisconnect);
    s.connect(u"sig", &stayer, &stayer, &Receiver::onPlain);
    // Removing the first link in mid-emission must not make the loop skip the second, so both
    // slots run. The next emission finds only `stayer`. onPlain has no parameters and ignores the
    // argument.
    EXPECT_EQ(s.emitSignal(u"sig", &s), 2);
    EXPECT_EQ(s.emitSignal(u"sig", &s), 1);
    EXPECT_EQ(quitter.calls, 1);
    EXPECT_EQ(stayer.calls, 2);
}

TEST(VObject, LinkAddedDuringEmissionWaitsForTheNextOne)
{
    Sender s;
    Receiver r;
    s.connect(u"sig", &r, &r, &Receiver::onConnectMore);
    // The slot adds a second link during this call, but an emission serves only the links present
    // when it began, so the count is 1. The next one serves both.
    EXPECT_EQ(s.emitSignal(u"sig", &s), 1);
    EXPECT_EQ(s.emitSignal(u"sig", &s), 2);
}

TEST(VObject, DisconnectByObjectOrReceiver)
{
    Sender s;
    Receiver a;
    Receiver b;
    s.connect(u"sig", &a, &a, &Receiver::onPlain);
    s.connect(u"sig", &b, &b, &Receiver::onPlain);
    // This link runs on b but has a as its receiver, which tells the two forms of disconnect
    // apart.
    s.connect(u"sig", &b, &a, &Receiver::onValues);
    // The pointer form compares the object: only the first link goes, and the one with a as
    // receiver stays.
    s.disconnect(&a);
    EXPECT_EQ(s.linkCount(), 2u);
    // The reference form compares the receiver and removes the third link, which leaves b's
    // onPlain alone.
    s.disconnect(static_cast<const vObject&>(a));
    EXPECT_EQ(s.linkCount(), 1u);
    s.emitSignal(u"sig");
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.calls, 1);
    s.disconnect();
    EXPECT_EQ(s.linkCount(), 0u);
}

TEST(VObject, DestroyedReceiverIsNeverCalled)
{
    Sender s;
    auto r = std::make_unique<Receiver>();
    s.connect(u"sig", r.get(), r.get(), &Receiver::onPlain);
    // The receiver dies without a disconnect; its destruction alone must keep the emission from
    // calling into freed memory.
    r.reset();
    EXPECT_EQ(s.emitSignal(u"sig"), 0);
}

TEST(VObject, CallFuncCallsNothingWithoutArguments)
{
    Receiver r;
    const vcore::signalArg args[] = {vcore::signalArg::of(3)};
    vObject::callFunc(&r, static_cast<const vcore::signalArg*>(nullptr), 0, &Receiver::onConst);
    EXPECT_EQ(r.constSeen, 0);
    // callFunc needs neither a link nor a signal name; it runs the slot directly on the given
    // object.
    vObject::callFunc(&r, args, 1, &Receiver::onConst);
    EXPECT_EQ(r.constSeen, 3);
}

// A receiver whose Receiver part does not start at its own address.
struct Padding {
    virtual ~Padding() = default;
    long long pad[3] = {};
};
// Turning a Framed pointer into a Receiver pointer thus adds an offset. A Receiver slot run on the
// unchanged address would take the memory of Padding for its own fields.
class Framed : public Padding, public Receiver {};

TEST(VObject, SlotAddressesConnectAndAreCalledLikeTheirSlots)
{
    void* values = nullptr;
    // getSLOT returns a plain address for a slot and also stores it through the first argument,
    // unless that is null.
    EXPECT_EQ(vcore::getSLOT(&values, &Receiver::onValues), values);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(vcore::getSLOT(nullptr, &Receiver::onValues), values) << "one slot, one address";
    EXPECT_NE(vcore::getSLOT(nullptr, &Receiver::onPlain), values);
    void (Receiver::*none)() = nullptr;
    // Starts as a valid pointer to show that a null member function overwrites it with null.
    void* nothing = &values;
    EXPECT_EQ(vcore::getSLOT(&nothing, none), nullptr);
    EXPECT_EQ(nothing, nullptr);

    Sender s;
    Receiver r;
    // The address has no type the compiler could check, yet the slot gets its four arguments
    // converted as with a typed connect.
    ASSERT_TRUE(s.connect(u"values", &r, &r, values));
    EXPECT_EQ(s.emitSignal(u"values", 7, 2.5, 1LL << 40, 9u), 1);
    EXPECT_EQ(r.ia, 7);
    EXPECT_EQ(r.fb, 2.5);
    EXPECT_EQ(r.lc, 1LL << 40);
    EXPECT_EQ(r.ud, 9u);
    s.emitSignal(u"values", -3);
    EXPECT_EQ(r.ia, -3);
    EXPECT_EQ(r.ud, 0u) << "parameters beyond the emitted ones read zero";
    EXPECT_EQ(r.sender(), &s);

    // The address is the slot itself: the slot connected as a member function is not added again.
    Sender twice;
    EXPECT_TRUE(twice.connect(u"sig", &r, &r, &Receiver::onPlain));
    EXPECT_TRUE(twice.connect(u"sig", &r, &r, vcore::getSLOT(nullptr, &Receiver::onPlain)));
    EXPECT_EQ(twice.linkCount(), 1u);
    EXPECT_TRUE(twice.connectSignal(u"sig", &r, &r, vcore::getSLOT(nullptr, &Receiver::onPlain)));
    EXPECT_EQ(twice.emitSignal(u"sig"), 2);
    // One call removes both equal links.
    twice.disconnect(&r);
    EXPECT_EQ(twice.linkCount(), 0u);

    // Free functions and calls without a sender.
    freeCalls = 0;
    ASSERT_TRUE(s.connectFunc(u"n", vcore::getSLOT(nullptr, &freeSlot)));
    EXPECT_EQ(s.emitSignal(u"n", 5), 1);
    EXPECT_EQ(freeCalls, 5);
    const vcore::signalArg args[] = {vcore::signalArg::of(3)};
    vObject::callFunc(&r, args, 1, vcore::getSLOT(nullptr, &Receiver::onConst));
    EXPECT_EQ(r.constSeen, 3);
}

TEST(VObject, SlotAddressesReachTheirOwnClassInsideAnyObject)
{
    void* plain = vcore::getSLOT(nullptr, &Receiver::onPlain);
    Sender s;
    Framed framed;
    ASSERT_NE(static_cast<void*>(static_cast<Receiver*>(&framed)), static_cast<void*>(&framed));
    // The object is passed with its type, so connect can find the Receiver part inside it,
    // although that part lies at another address than `framed`.
    ASSERT_TRUE(s.connect(u"sig", &framed, &framed, plain));
    EXPECT_EQ(s.emitSignal(u"sig"), 1);
    EXPECT_EQ(framed.calls, 1) << "the slot ran on the object's Receiver part";
    // Given untyped, the object is the slot's this as it is.
    Receiver r;
    // A void pointer cannot be adjusted, so the caller must pass the address of the very part the
    // slot belongs to. For r, a plain Receiver, that is its own address.
    ASSERT_TRUE(s.connect(u"sig", static_cast<void*>(&r), &r, plain));
    EXPECT_EQ(s.emitSignal(u"sig"), 2);
    EXPECT_EQ(r.calls, 1);

    // What a slot cannot be called on is not connected.
    int notASlot = 0;
    struct Row {
        const char* name;
        bool connected;
    };
    // The connects run while the table is built; the loop only looks at their results. As an
    // address hides the kind of slot from the compiler, each mismatch has to be found at run time
    // and answered with false.
    const Row rows[] = {
        {"an object of another class", s.connect(u"x", &s, nullptr, plain)},
        {"a free function as a member", s.connect(u"x", &r, &r, vcore::getSLOT(nullptr, &freeSlot))},
        {"a member function as a free one", s.connectFunc(u"x", plain)},
        {"an address getSLOT never gave", s.connect(u"x", &r, &r, static_cast<void*>(&notASlot))},
        {"no address", s.connect(u"x", &r, &r, static_cast<void*>(nullptr))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.connected);
    }
    // All five attempts used the name x, so an emission that reaches nobody proves that none of
    // them left a link.
    EXPECT_EQ(s.emitSignal(u"x"), 0);
    vObject::callFunc(&s, nullptr, 0, plain);
    const vcore::signalArg args[] = {vcore::signalArg::of(1)};
    vObject::callFunc(&s, args, 1, plain);
    EXPECT_EQ(r.calls, 1) << "nothing called on an object of another class";
}

// While one thread keeps emitting, another disconnects: once disconnect has returned the slot
// never starts again.
TEST(VObject, NoSlotStartsAfterDisconnectReturnedUnderConcurrentEmission)
{
    struct Watched : vObject {
        void hit()
        {
            // Read first in the slot, so a call that starts after the flag was set is counted as
            // late. The fields are atomic because three threads emit at once.
            if (disconnected.load())
                ++late;
            ++calls;
        }
        std::atomic<bool> disconnected{false};
        std::atomic<int> late{0};
        std::atomic<int> calls{0};
    };
    for (int round = 0; round < 50; ++round) {
        Sender s;
        Watched w;
        s.connect(u"sig", &w, &w, &Watched::hit);
        std::atomic<bool> stop{false};
        std::vector<std::thread> emitters;
        for (int t = 0; t < 3; ++t)
            emitters.emplace_back([&] {
                while (!stop.load())
                    s.emitSignal(u"sig");
            });
        // Waits for the first call, so that the disconnect falls into running emissions and does
        // not come before the threads have started.
        ASSERT_TRUE(vtest::waitFor([&] { return w.calls.load() > 0; }));
        s.disconnect(&w);
        // Set only after disconnect has returned. For `late` to stay 0, disconnect must also wait
        // for a slot another thread has entered: such a slot could otherwise read the flag only
        // now and find it true.
        w.disconnected = true;
        stop = true;
        // The threads use s and stop by reference, so they must end before the round's variables
        // go.
        for (auto& t : emitters)
            t.join();
        EXPECT_EQ(w.late.load(), 0);
    }
}

// Receivers die while emissions run: the sanitizers would see a slot touching a receiver that
// is being or has been destroyed.
TEST(VObject, ReceiverDestroyedDuringConcurrentEmissionIsNotTouched)
{
    struct Counter : vObject {
        // Has to be called in this destructor: once the base destructor runs, the Counter part
        // with its `count` is already gone, and a slot started by an emitter would touch it.
        ~Counter() override { closeSlots(); }
        void hit() { ++count; }
        int count = 0;
    };
    Sender s;
    std::atomic<bool> stop{false};
    std::vector<std::thread> emitters;
    for (int t = 0; t < 3; ++t)
        emitters.emplace_back([&] {
            while (!stop.load())
                s.emitSignal(u"sig");
        });
    for (int round = 0; round < 200; ++round) {
        auto c = std::make_unique<Counter>();
        s.connectSignal(u"sig", c.get(), c.get(), &Counter::hit);
        // Gives the emitters a chance to call the slot before the receiver dies. Nothing
        // guarantees that they do, so `count` is not checked.
        std::this_thread::yield();
        c.reset();
    }
    stop = true;
    for (auto& t : emitters)
        t.join();
    EXPECT_EQ(s.emitSignal(u"sig"), 0);
    // The 200 links were all made on this one sender and never disconnected by hand, so 0 shows
    // that dead links do not pile up.
    EXPECT_EQ(s.linkCount(), 0u) << "links to destroyed receivers are dropped";
}

TEST(ECaller, TellsTheOneListener)
{
    struct Listener : vcore::eCallback {
        void onCallback(const vcore::str& source, const vcore::str& event, void* d) override
        {
            sources.push_back(vcore::str(source));
            events.push_back(vcore::str(event));
            data = d;
        }
        std::vector<vcore::str> sources;
        std::vector<vcore::str> events;
        void* data = nullptr;
    };
    vcore::eCaller caller;
    Listener listener;
    caller.callback(vcore::str(u"ioPort"), vcore::str(u"onOpen"), nullptr); // nobody listens
    caller.setCallback(&listener);
    int payload = 0;
    caller.callback(vcore::str(u"ioPort"), vcore::str(u"onData"), &payload);
    EXPECT_EQ(listener.data, &payload);
    // Null data reaches the listener as the address of the caller, so a listener must look at the
    // event before it takes the pointer for a payload.
    caller.callback(vcore::str(u"ioPort"), vcore::str(u"onClose"), nullptr);
    EXPECT_EQ(listener.data, &caller);
    ASSERT_EQ(listener.events.size(), 2u);
    EXPECT_TRUE(listener.sources[0] == u"ioPort");
    EXPECT_TRUE(listener.events[1] == u"onClose");
    // The listener is declared after the caller and so is destroyed first; null leaves the caller
    // no pointer to it. The event below reaches nobody and the count stays 2.
    caller.setCallback(nullptr);
    caller.callback(vcore::str(u"ioPort"), vcore::str(u"onData"), &payload);
    EXPECT_EQ(listener.events.size(), 2u);
}
