/*
 * Exercises class registration, object creation and program identifiers within one process. The
 * fixture puts the test thread in the multithreaded apartment and registers its own factory under
 * kThing; creation calls then reach that factory, which makes a heap Thing and passes on the
 * interface asked for. Two counters make ownership visible: the factory's count shows whether the
 * registry still holds it, and Thing::alive shows whether created objects are gone. A test that
 * registers a class revokes the cookie before the fixture, and the factory in it, is destroyed.
 */
#include "platform/com/classes.h"

#include "platform/com/apartment.h"
#include "platform/com/oleauto.h"
#include "platform/sys/computerName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const CLSID kThing = {0x1B2C3D4E, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const IID kIThing = {0x1B2C3D4E, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

struct IThing : IUnknown {
    virtual int value() = 0;

protected:
    // Protected and not virtual, so deleting through an IThing pointer does not compile; objects
    // end through Release.
    ~IThing() = default;
};

// An object that answers IThing; counts the live ones.
class Thing final : public IThing {
public:
    static std::atomic<int> alive;
    Thing() { ++alive; }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == kIThing) {
            *object = static_cast<IThing*>(this);
            // The reference handed out belongs to the caller, who must release it.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is kept in a local because refs_ no longer exists after the delete.
        const ULONG left = --refs_;
        if (!left)
            delete this;
        return left;
    }
    int value() override { return 42; }

private:
    // Private, so a Thing can live only on the heap and end only in its own Release.
    ~Thing() { --alive; }
    // Starts at 1, the reference of whoever called new.
    std::atomic<ULONG> refs_{1};
};
std::atomic<int> Thing::alive{0};

class ThingFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Reaching 0 deletes nothing, because the factory is never allocated with new.
    ULONG Release() override { return --refs; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        // Refused before a Thing is made, so there is nothing to undo.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Thing* t = new Thing;
        const HRESULT hr = t->QueryInterface(iid, object);
        // Gives up the creator's reference. After a successful query the count goes 1, 2, 1 and
        // the caller holds the last one; after a refused query it goes 1, 0 and the object is
        // deleted here.
        t->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    // Lives on the test's stack: the count only shows who holds it.
    std::atomic<ULONG> refs{1};
};

// The test thread in the multithreaded apartment, and out of it again afterwards.
class ClassRegistry : public ::testing::Test {
protected:
    // SUCCEEDED also accepts S_FALSE, the answer when the thread has already joined; that join
    // needs its CoUninitialize too.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }

    // Registers the fixture's factory and returns the cookie, which the test must pass to
    // CoRevokeClassObject.
    DWORD registerThing(DWORD context, DWORD flags)
    {
        DWORD cookie = 0;
        EXPECT_EQ(CoRegisterClassObject(kThing, &factory, context, flags, &cookie), S_OK);
        return cookie;
    }

    ThingFactory factory;
};

TEST_F(ClassRegistry, CreatesInstancesOfARegisteredClassUntilRevoked)
{
    const DWORD cookie = registerThing(CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE);
    // One reference is the factory's initial count, the other the registry's; revoking brings it
    // back to 1.
    EXPECT_EQ(factory.refs, 2u) << "the registry holds a reference";
    IThing* thing = nullptr;
    ASSERT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_ALL, kIThing, reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(thing->value(), 42);
    thing->Release();
    EXPECT_EQ(Thing::alive, 0);

    IUnknown* unknown = nullptr;
    // The class is found and a Thing is made, but it does not answer IID_IDispatch, so the
    // factory's own release destroys it.
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&unknown)),
              E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(Thing::alive, 0) << "the refused object is gone";
    EXPECT_EQ(CoCreateInstance(kThing, &factory, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
              CLASS_E_NOAGGREGATION);

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.refs, 1u);
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_ALL, kIThing, reinterpret_cast<void**>(&thing)),
              REGDB_E_CLASSNOTREG);
    // A cookie is good for one revocation; the second finds no registration.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
}

TEST_F(ClassRegistry, ContextsMustMeet)
{
    const DWORD cookie = registerThing(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE);
    IUnknown* object = nullptr;
    // The registration is for a local server and the request for an in-process one, so the class
    // counts as not registered although it is in the registry.
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    // One shared context is enough; the extra CLSCTX_DISABLE_AAA flag does not spoil the match.
    ASSERT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_DISABLE_AAA, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    object->Release();
    CoRevokeClassObject(cookie);
}

TEST_F(ClassRegistry, SingleUseServesOnce)
{
    const DWORD cookie = registerThing(CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE);
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    object->Release();
    // The first creation used the registration up, so the class is not found even though its
    // cookie has not been revoked yet.
    EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    CoRevokeClassObject(cookie);
}

TEST_F(ClassRegistry, CreateInstanceExAnswersEachQuery)
{
    const DWORD cookie = registerThing(CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE);
    MULTI_QI both[2] = {{&kIThing, nullptr, E_FAIL}, {&IID_IUnknown, nullptr, E_FAIL}};
    ASSERT_EQ(CoCreateInstanceEx(kThing, nullptr, CLSCTX_ALL, nullptr, 2, both), S_OK);
    // The downcast is valid because this entry asked for kIThing, for which Thing hands out its
    // IThing pointer.
    EXPECT_EQ(static_cast<IThing*>(both[0].pItf)->value(), 42);
    // Each answered entry carries its own reference, so both must be released before the object
    // goes.
    both[0].pItf->Release();
    both[1].pItf->Release();

    MULTI_QI some[2] = {{&kIThing, nullptr, E_FAIL}, {&IID_IDispatch, nullptr, E_FAIL}};
    // A partial answer is still a success code: the first entry holds an interface to release, the
    // second its own error and null.
    ASSERT_EQ(CoCreateInstanceEx(kThing, nullptr, CLSCTX_ALL, nullptr, 2, some), CO_S_NOTALLINTERFACES);
    EXPECT_EQ(some[1].hr, E_NOINTERFACE);
    EXPECT_EQ(some[1].pItf, nullptr);
    some[0].pItf->Release();

    char16_t name[256] = {};
    // Passed by address: the buffer's capacity in characters on the way in.
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    COSERVERINFO here{0, name, nullptr, 0};
    MULTI_QI one{&kIThing, nullptr, E_FAIL};
    ASSERT_EQ(CoCreateInstanceEx(kThing, nullptr, CLSCTX_ALL, &here, 1, &one), S_OK) << "this computer by name";
    one.pItf->Release();
    char16_t elsewhere[] = u"no-such-station";
    COSERVERINFO remote{0, elsewhere, nullptr, 0};
    EXPECT_EQ(CoCreateInstanceEx(kThing, nullptr, CLSCTX_ALL, &remote, 1, &one), RPC_E_SERVER_UNAVAILABLE);
    // The entry still held the pointer released above, so null here shows that the failed call
    // cleared it.
    EXPECT_EQ(one.pItf, nullptr);
    EXPECT_EQ(Thing::alive, 0);
    CoRevokeClassObject(cookie);
}

TEST_F(ClassRegistry, ProgramIdentifiersNameClassesInAnyCase)
{
    ASSERT_TRUE(platform::registerProgId(u"Station.Thing.1", kThing));
    CLSID found = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(u"station.thing.1", &found), S_OK);
    EXPECT_EQ(found, kThing);
    // Cleared so that the next check cannot pass on the result of the previous lookup.
    found = GUID_NULL;
    EXPECT_EQ(CLSIDFromString(u"STATION.THING.1", &found), S_OK) << "a text without a brace is a program identifier";
    EXPECT_EQ(found, kThing);
    EXPECT_EQ(CLSIDFromString(u"Station.Other", &found), CO_E_CLASSSTRING);
    // It held kThing before the failed lookup, so a failure overwrites the output rather than
    // leaving it alone.
    EXPECT_EQ(found, GUID_NULL);
    EXPECT_EQ(CLSIDFromString(u"", &found), CO_E_CLASSSTRING);
    IID iid{};
    EXPECT_EQ(IIDFromString(u"Station.Thing.1", &iid), E_INVALIDARG) << "interfaces have no such names";
    // Spelled differently from the registration, to show that removal ignores case as lookup does.
    platform::unregisterProgId(u"STATION.thing.1");
    EXPECT_EQ(CLSIDFromProgID(u"Station.Thing.1", &found), CO_E_CLASSSTRING);
    EXPECT_FALSE(platform::registerProgId(u"", kThing));
}

TEST(ClassRegistryOutsideApartments, ThreadsOutsideEveryApartmentAreTurnedAway)
{
    // Registered on the test thread and looked up on another one, so the names are shared between
    // threads.
    platform::registerProgId(u"Station.Thing.2", kThing);
    // Apartment membership belongs to a thread, so a new thread is sure to start outside one.
    std::thread([] {
        ThingFactory factory;
        // Starts nonzero so that the 0 expected below proves the refused call wrote it.
        DWORD cookie = 1;
        EXPECT_EQ(CoRegisterClassObject(kThing, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(cookie, 0u);
        // Any non-null value would do: it is never called through, only expected to be replaced by
        // null.
        IUnknown* object = reinterpret_cast<IUnknown*>(&factory);
        EXPECT_EQ(CoCreateInstance(kThing, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
        CLSID found{};
        EXPECT_EQ(CLSIDFromString(u"Station.Thing.2", &found), CO_E_NOTINITIALIZED);
        EXPECT_EQ(CLSIDFromString(u"{1B2C3D4E-0001-4000-8000-000000000001}", &found), S_OK)
            << "the braced form needs no runtime";
        EXPECT_EQ(found, kThing);

        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_EQ(CLSIDFromString(u"Station.Thing.2", &found), S_OK) << "any apartment will do";
        CoUninitialize();
    }).join();
    platform::unregisterProgId(u"Station.Thing.2");
}

} // namespace
