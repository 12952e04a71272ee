/*
 * Exercises the COM holders against a registered test server. Identifiers are checked as braced
 * text, program name and GUID; then the holders create, copy, query, attach and release objects.
 * Two measures carry the ownership checks: the server's count of living objects shows a leak or an
 * early release, and refsOf shows how many references one object has. Steps that depend on the
 * apartment run on threads of their own, since membership belongs to a thread and would carry
 * over.
 */
#include "framework/win/com_.h"
#include "framework/win/com_clsid.h"
#include "framework/win/com_interface.h"

#include "framework/win/tests/automationServer.h"
#include "platform/com/apartment.h"
#include "platform/com/typeInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using vtest::AutomationServer;
using vtest::kAutomationClass;
using vtest::kAutomationClassText;
using vtest::kAutomationProgId;
using vwin::com_;
using vwin::com_clsid;
using vwin::com_interface;

namespace {

// The automation server of the tests, registered from the test thread's apartment.
class ComHolders : public ::testing::Test {
protected:
    AutomationServer server;
};

// The object's reference count as it stands: one more and one less.
ULONG refsOf(IUnknown* object)
{
    // Release returns the count after its decrement, which is the count before this call. The
    // caller must hold a reference, or the pair would itself end the object.
    object->AddRef();
    return object->Release();
}

} // namespace

TEST(ComClsid, IdentifierKeepsItsBracedUpperCaseText)
{
    // The first three fields print as numbers; the last eight bytes print in order, a0 and b1
    // forming the fourth group.
    const GUID id = {0x0123abcd, 0x4567, 0x89ef, {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5, 0x06, 0x17}};
    com_clsid c(id);
    EXPECT_EQ(std::u16string(c.get()), u"{0123ABCD-4567-89EF-A0B1-C2D3E4F50617}");
    EXPECT_TRUE(c == c.get());
    EXPECT_TRUE(c == u"{0123abcd-4567-89ef-a0b1-c2d3e4f50617}") << "compared as identifiers";
    EXPECT_TRUE(c == id);
    EXPECT_TRUE(c.equal(id));
    EXPECT_FALSE(c != id);
    com_clsid copy(c);
    EXPECT_TRUE(copy == id);
    EXPECT_EQ(std::u16string(copy.get()), std::u16string(c.get()));

    com_clsid empty;
    EXPECT_TRUE(empty == GUID_NULL);
    EXPECT_EQ(std::u16string(empty.get()), u"");
}

TEST(ComClsid, TextThatNamesNoClassIsRefused)
{
    // Without the fixture nothing has joined this thread to an apartment, so the test does it
    // before texts are resolved.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    com_clsid c;
    // Assignment answers whether the text resolved. A failure resets the identifier but does not
    // stick: the valid text below is accepted by the same object.
    EXPECT_FALSE(c = u"no class at all");
    EXPECT_EQ(std::u16string(c.get()), u"no class at all") << "the text is kept";
    EXPECT_TRUE(c == GUID_NULL);
    EXPECT_FALSE(c = u"{0123ABCD-4567}");
    EXPECT_TRUE(c = kAutomationClassText);
    EXPECT_TRUE(c == kAutomationClass);
}

TEST_F(ComHolders, ClsidTextMayBeAProgramIdentifier)
{
    com_clsid c(kAutomationProgId);
    EXPECT_TRUE(c == kAutomationClass);
    EXPECT_TRUE(c == kAutomationClassText);
    EXPECT_TRUE(c != u"Station.Nothing");
}

TEST_F(ComHolders, CreateOnAThreadThatNeverJoinedSucceedsThroughTheRetry)
{
    std::thread([] {
        // Zero means no apartment; otherwise the value is the COINIT flag plus one, so
        // multithreaded gives 1 and apartment-threaded 3.
        ASSERT_EQ(platform::currentApartment(), 0);
        com_<IDispatch> holder(kAutomationClass, IID_IDispatch);
        EXPECT_TRUE(holder.create());
        EXPECT_EQ(platform::currentApartment(), COINIT_MULTITHREADED + 1);
        ASSERT_TRUE(holder.initialized());
        UINT count = 0;
        EXPECT_EQ(holder->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
    }).join();
    std::thread([] {
        com_<IDispatch> holder(kAutomationClass, IID_IDispatch);
        // The cast picks the overload that takes a machine name; null stands for the local
        // machine.
        EXPECT_TRUE(holder.create(static_cast<const char16_t*>(nullptr))) << "on this machine";
    }).join();
    std::thread([] {
        com_interface holder;
        EXPECT_EQ(platform::currentApartment(), COINIT_MULTITHREADED + 1) << "a holder joins as it is made";
    }).join();
    std::thread([] {
        // Joined to the other apartment first: the holder's own join is refused, and the
        // objects still serve it.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        com_interface holder;
        EXPECT_EQ(platform::currentApartment(), COINIT_APARTMENTTHREADED + 1);
        EXPECT_TRUE(holder.createS(kAutomationProgId));
    }).join();
    // Every thread has been joined by now and its holder destroyed with the lambda, so a remaining
    // object would be a leaked reference.
    EXPECT_EQ(server.state().alive, 0);
}

TEST_F(ComHolders, InterfaceHolderCreatesByIdentifierOrText)
{
    com_interface holder;
    EXPECT_TRUE(holder.create(kAutomationClass));
    EXPECT_EQ(server.state().alive, 1);
    EXPECT_TRUE(holder.createS(kAutomationProgId)) << "the first object goes";
    EXPECT_EQ(server.state().alive, 1);
    EXPECT_TRUE(holder.createS(kAutomationClassText));
    IUnknown* held = holder.unknown();
    // The name is resolved before the held object is touched, so this failure keeps it. Creation
    // by identifier, below, lets go of the old object even when it fails.
    EXPECT_FALSE(holder.createS(u"Station.Nothing"));
    EXPECT_EQ(holder.unknown(), held) << "a name of no class changes nothing";
    EXPECT_FALSE(holder.create(GUID_NULL));
    EXPECT_EQ(holder.unknown(), nullptr);
    EXPECT_EQ(server.state().alive, 0);
}

TEST_F(ComHolders, DestroyReleasesEveryReference)
{
    com_interface holder;
    ASSERT_TRUE(holder.create(kAutomationClass));
    holder->AddRef();
    holder->AddRef();
    EXPECT_EQ(refsOf(holder.unknown()), 3u);
    // The count is 3 here, one from the holder and two added by hand. destroy drops them all, so
    // no other pointer to the object may be used or released afterwards.
    holder.destroy();
    EXPECT_EQ(holder.unknown(), nullptr);
    EXPECT_EQ(server.state().alive, 0);
}

TEST_F(ComHolders, CopiesHoldAReferenceOfTheirOwn)
{
    {
        com_interface first;
        ASSERT_TRUE(first.create(kAutomationClass));
        com_interface second(first);
        EXPECT_EQ(refsOf(first.unknown()), 2u);
        com_interface third;
        ASSERT_TRUE(third.create(kAutomationClass));
        EXPECT_EQ(server.state().alive, 2);
        // Two objects live before this line. The holder's old one loses its last reference, and
        // the shared one goes from 2 to 3.
        third = first;
        EXPECT_EQ(server.state().alive, 1) << "assignment released the object it replaced";
        EXPECT_EQ(refsOf(first.unknown()), 3u);
        // Self-assignment must leave the count balanced at 3.
        third = third;
        EXPECT_EQ(refsOf(first.unknown()), 3u);
    }
    EXPECT_EQ(server.state().alive, 0) << "each reference released once";
    {
        com_<IDispatch> a(kAutomationClass, IID_IDispatch);
        ASSERT_TRUE(a.create());
        com_<IDispatch> b(a);
        com_<IDispatch> c;
        // The class identifier travels with the pointer, from a through b to c.
        c = b;
        EXPECT_EQ(refsOf(a), 3u);
        EXPECT_TRUE(c.clsid() == kAutomationClass);
        // close gives up one reference, 3 to 2, where destroy would end the object for a and b
        // too.
        c.close();
        EXPECT_EQ(refsOf(a), 2u);
    }
    EXPECT_EQ(server.state().alive, 0);
}

TEST_F(ComHolders, TypedHolderQueriesAttachesAndDetaches)
{
    // makeObject hands over one reference, which the test gives back at the end.
    IDispatch* object = server.makeObject();
    {
        com_<IDispatch> asked(object);
        EXPECT_EQ(static_cast<IDispatch*>(asked), object);
        EXPECT_EQ(refsOf(object), 2u) << "the query took a reference";
        com_<ITypeInfo> refused(object);
        EXPECT_FALSE(refused.initialized());

        com_<IDispatch> holder;
        EXPECT_TRUE(holder.iid() == IID_IDispatch);
        EXPECT_TRUE(holder.ref(object));
        // ref with null fails and keeps both pointer and reference; attach with null, further
        // down, also answers false but empties the holder.
        EXPECT_FALSE(holder.ref(nullptr));
        EXPECT_EQ(static_cast<IDispatch*>(holder), object) << "a null object keeps the pointer";
        EXPECT_EQ(refsOf(object), 3u);
        // detach hands the reference out without releasing it and attach takes it back without
        // adding one, so the count stays 3 across the pair.
        IDispatch* out = holder.detach();
        EXPECT_FALSE(holder.initialized());
        EXPECT_TRUE(holder.attach(out)) << "the reference comes back without a query";
        EXPECT_EQ(refsOf(object), 3u);
        EXPECT_FALSE(holder.attach(nullptr));
        EXPECT_EQ(refsOf(object), 2u) << "attaching released what it held";
    }
    EXPECT_EQ(refsOf(object), 1u);
    object->Release();
    EXPECT_EQ(server.state().alive, 0);
}

TEST_F(ComHolders, TypedHolderTakesWhatACallStores)
{
    com_<ITypeInfo> info;
    IDispatch* object = server.makeObject();
    // The holder converts to the address of its pointer, so the reference the call stores becomes
    // the holder's to release.
    ASSERT_EQ(object->GetTypeInfo(0, 0, info), S_OK);
    ASSERT_TRUE(info.initialized());
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_GT(attr->cFuncs, 0);
    // The attribute block belongs to the type information and must be returned through it while
    // info still holds it.
    info->ReleaseTypeAttr(attr);
    object->Release();
}

TEST_F(ComHolders, CreateFailsForAnUnknownClassOrAnotherMachine)
{
    com_<IDispatch> holder(GUID_NULL, IID_IDispatch);
    EXPECT_FALSE(holder.create());
    // A class passed to create takes the place of the null one given at construction.
    EXPECT_TRUE(holder.create(kAutomationClass));
    EXPECT_FALSE(holder.create(u"far-away-station")) << "no object is made on another machine";
    EXPECT_FALSE(holder.initialized());
    // The class exists but its object lacks this interface. Both ways of creating must fail
    // without leaving the object alive.
    com_<ITypeInfo> wrongInterface(kAutomationClass, IID_ITypeInfo);
    EXPECT_FALSE(wrongInterface.create());
    EXPECT_FALSE(wrongInterface.create(static_cast<const char16_t*>(nullptr)));
    EXPECT_EQ(server.state().alive, 0);
}
