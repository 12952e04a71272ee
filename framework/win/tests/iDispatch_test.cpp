/*
 * Drives the late-bound automation client against the test server. A client is created from a
 * program name, class text or existing object, reads the member list from the type information,
 * and then resolves names through that list for get, put and method. The server records its state
 * and the arguments it last received, so the tests can compare what was passed with what arrived.
 * Later tests cover failures, creation options, apartments and the sharing of objects between
 * copies.
 */
#include "framework/win/iDispatch.h"

#include "framework/win/tests/automationServer.h"
#include "platform/com/apartment.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using vcore::var;
using vcore::vars;
using vtest::AutomationServer;
using vtest::kAutomationClassText;
using vtest::kAutomationProgId;
using vwin::iDispatch;

namespace {

// The server is constructed before each test body, so program names and class text resolve when a
// client is made.
class IDispatchClient : public ::testing::Test {
protected:
    AutomationServer server;
};

std::u16string textOf(var v)
{
    // A variant of another type yields a marker text, so a wrong type shows up as a readable
    // mismatch.
    return v.isS() ? std::u16string(v.getS()) : u"<not a text>";
}

} // namespace

TEST_F(IDispatchClient, ReadsWritesAndCallsMembersByName)
{
    iDispatch client(kAutomationProgId);
    ASSERT_TRUE(client.initialized());
    EXPECT_EQ(textOf(client.get(u"Caption")), u"Kelvo");
    var caption(u"Judges' panel");
    EXPECT_TRUE(client.put(u"Caption", caption));
    EXPECT_EQ(server.state().caption, u"Judges' panel");
    // Member names are matched without regard to case.
    EXPECT_EQ(textOf(client.get(u"caption")), u"Judges' panel");

    var result;
    var a(2), b(3), c(4);
    vars args;
    args.add(&a);
    args.add(&b);
    args.add(&c);
    EXPECT_TRUE(client.method(u"Add", &result, &args));
    EXPECT_EQ(result.getI(), 9);
    EXPECT_EQ(client.get(u"Item", var(7)).getI(), 70) << "a property read with an argument";
}

TEST_F(IDispatchClient, MembersComeFromTheTypeInformation)
{
    iDispatch client(kAutomationClassText);
    ASSERT_TRUE(client.initialized());
    // Reading and writing a property count as separate functions, so this is not the number of
    // distinct names.
    ASSERT_EQ(client.funcCount(), 8u);
    EXPECT_EQ(std::u16string(client.func(0)), u"Caption");
    // The valid indexes end at funcCount() - 1; one past them gives null.
    EXPECT_EQ(client.func(client.funcCount()), nullptr);
    const vwin::iDispatchFunc* visible = client.find(u"VISIBLE");
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(std::u16string(visible->getWCStr()), u"Visible");
    EXPECT_EQ(visible->type, DISPATCH_PROPERTYGET) << "the first of the two members of that name";
    EXPECT_EQ(client.find(u"Add")->params, 3);
    EXPECT_EQ(client.find(u"Add")->type, DISPATCH_METHOD);
    EXPECT_EQ(client.idOf(u"add"), 4);
    // Zero is the answer for an unknown name, so it cannot be told apart from a member whose id is
    // 0.
    EXPECT_EQ(client.idOf(u"Subtract"), 0);
    EXPECT_EQ(client.find(u"Subtract"), nullptr);
    EXPECT_EQ(client.find(nullptr), nullptr);

    var on;
    on = true;
    // find returns the read entry first, but both entries share one id, so the write works with
    // it.
    EXPECT_TRUE(client.put(u"Visible", on)) << "a write through the read member's id";
    EXPECT_TRUE(server.state().visible);
    EXPECT_TRUE(client.get(u"Visible").getB());
}

TEST_F(IDispatchClient, ArgumentsTravelLastFirstAndMissingOnesAreEmpty)
{
    iDispatch client(kAutomationProgId);
    var only(5);
    vars args;
    args.add(&only);
    var result;
    // Add takes three parameters and the list holds one. The client fills up the rest with empty
    // variants, which add nothing: 5 + 0 + 0.
    ASSERT_TRUE(client.method(u"Add", &result, &args));
    // This refers to the server's own record, which the next call replaces.
    const auto& received = server.state().lastArgs;
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].vt, VT_I4) << "the list's one variant is the first argument";
    EXPECT_EQ(received[0].lVal, 5);
    EXPECT_EQ(received[1].vt, VT_EMPTY);
    EXPECT_EQ(received[2].vt, VT_EMPTY);
    EXPECT_EQ(result.getI(), 5);

    // The cast selects the list overload; a bare null would not say which one is meant.
    EXPECT_TRUE(client.method(u"Add", nullptr, static_cast<vars*>(nullptr))) << "no list, no result";
    EXPECT_EQ(server.state().lastArgs[0].vt, VT_EMPTY);
}

TEST_F(IDispatchClient, ArgumentsComeBackIntoTheList)
{
    iDispatch client(kAutomationProgId);
    var counter(41);
    vars args;
    args.add(&counter);
    ASSERT_TRUE(client.method(u"Increment", nullptr, &args));
    // The list overload passes changes back, so the callee's increment from 41 to 42 is visible
    // here, unlike in the variadic form.
    EXPECT_EQ(args[0]->getI(), 42) << "a value changed in the argument array";

    LONG target = 10;
    var byReference;
    // The variant carries the address of target, so the variable must outlive the call.
    byReference.vt = VT_I4 | VT_BYREF;
    byReference.plVal = &target;
    vars refs;
    refs.add(&byReference);
    ASSERT_TRUE(client.method(u"Increment", nullptr, &refs));
    EXPECT_EQ(target, 11) << "through the reference";
}

TEST_F(IDispatchClient, VariadicArgumentsAreCopiedIntoAList)
{
    iDispatch client(kAutomationProgId);
    var a(1), b(20), c(300), result;
    // The typed null pointer ends the argument list and must be there. The sum 1 + 20 + 300 = 321
    // shows that all three values arrived.
    EXPECT_TRUE(client.method(u"Add", &result, &a, &b, &c, static_cast<var*>(nullptr)));
    EXPECT_EQ(result.getI(), 321);
    var counter(1);
    // A member found earlier can be passed in place of its name.
    EXPECT_TRUE(client.method(client.find(u"Increment"), nullptr, &counter, static_cast<var*>(nullptr)));
    EXPECT_EQ(counter.getI(), 1) << "the callee changed only the copy";

    // Texts, also those reached through a by-reference variant, go as texts of the call's own.
    var text(u"Axel");
    var throughReference;
    // This variant points at another variant that holds the text. The client has to follow the
    // reference, since the server should receive a plain VT_BSTR in both rows.
    throughReference.vt = VT_BYREF | VT_VARIANT;
    throughReference.pvarVal = &text;
    struct Row {
        const char* name;
        var* argument;
    };
    const Row rows[] = {{"a text", &text}, {"a text by reference", &throughReference}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(client.method(u"Add", &result, row.argument, static_cast<var*>(nullptr)));
        const VARIANT& received = server.state().lastArgs[0];
        EXPECT_EQ(received.vt, VT_BSTR);
        EXPECT_NE(received.bstrVal, text.bstrVal) << "a copy, never the caller's text";
    }
    // The call's copies are gone by now and the caller's text must still be intact.
    EXPECT_EQ(textOf(text), u"Axel");
}

TEST_F(IDispatchClient, FailuresAnswerFalseOrEmpty)
{
    iDispatch client(kAutomationProgId);
    var result(7);
    // The fault is raised inside the server's method; the client turns it into a false result
    // instead of letting it reach the test.
    EXPECT_FALSE(client.method(u"Fault", &result, static_cast<vars*>(nullptr))) << "a fault in the call";
    EXPECT_FALSE(client.method(u"Subtract", &result, static_cast<vars*>(nullptr)));
    var number(3);
    EXPECT_FALSE(client.put(u"Caption", number)) << "the object refuses the type";
    EXPECT_TRUE(client.get(u"Nothing").isEmpty());

    // Without an object, every operation has to answer by itself rather than call through a null
    // pointer.
    iDispatch none;
    EXPECT_FALSE(none.initialized());
    EXPECT_FALSE(none.readTypeInfo());
    EXPECT_TRUE(none.get(u"Caption").isEmpty());
    EXPECT_FALSE(none.put(u"Caption", number));
    EXPECT_FALSE(none.method(u"Add", &result, static_cast<vars*>(nullptr)));
    EXPECT_EQ(none.funcCount(), 0u);

    iDispatch unknown(u"Station.Nothing");
    EXPECT_FALSE(unknown.initialized());
    // The text is a well-formed identifier, so it is the creation that fails here, not the
    // parsing.
    EXPECT_FALSE(unknown.create(u"{00000000-0000-0000-0000-00000000ABCD}", false, nullptr));
}

TEST_F(IDispatchClient, CreateChoosesTheContextAndTheInterface)
{
    iDispatch client;
    // A null interface text means the default interface; the member list is read either way.
    EXPECT_TRUE(client.create(kAutomationProgId, true, nullptr));
    EXPECT_EQ(client.funcCount(), 8u);
    // This is the identifier of IDispatch, spelled out.
    EXPECT_TRUE(client.create(kAutomationClassText, false, u"{00020400-0000-0000-C000-000000000046}"));
    EXPECT_TRUE(client.createInproc(kAutomationProgId, true, nullptr));
    EXPECT_EQ(server.state().alive, 1) << "each creation releases the object before";
    // This one is ITypeInfo, which the object does not offer. The failure also drops the previous
    // object and its member list, leaving nothing alive.
    EXPECT_FALSE(client.create(kAutomationProgId, false, u"{00020401-0000-0000-C000-000000000046}"))
        << "the object is no type information";
    EXPECT_EQ(client.funcCount(), 0u);
    EXPECT_EQ(server.state().alive, 0);
}

TEST_F(IDispatchClient, WorksOnAThreadThatNeverJoinedAnApartment)
{
    std::thread([] {
        ASSERT_EQ(platform::currentApartment(), 0);
        iDispatch client(kAutomationProgId);
        ASSERT_TRUE(client.initialized());
        EXPECT_EQ(textOf(client.get(u"Caption")), u"Kelvo");
    }).join();
    // A second thread is needed because the first one's apartment would not show whether
    // createInproc can start without any.
    std::thread([] {
        iDispatch client;
        EXPECT_TRUE(client.createInproc(kAutomationProgId, false, nullptr));
    }).join();
    EXPECT_EQ(server.state().alive, 0);
}

TEST_F(IDispatchClient, RefAndCopiesHoldTheirOwnReferencesAndLists)
{
    IDispatch* object = server.makeObject();
    iDispatch client;
    EXPECT_TRUE(client.ref(object));
    EXPECT_EQ(client.funcCount(), 8u);
    // Null is refused and the held object is let go, unlike ref on com_, which keeps its pointer.
    EXPECT_FALSE(client.ref(nullptr));
    EXPECT_FALSE(client.initialized());
    EXPECT_TRUE(client = object);
    // The test gives up its own reference, so from here the client alone keeps the object alive.
    object->Release();
    {
        iDispatch copy(client);
        EXPECT_EQ(copy.funcCount(), 8u);
        iDispatch assigned;
        assigned = copy;
        // Closing the original clears its list and one reference; the copies own theirs and go on
        // working.
        client.close();
        EXPECT_EQ(client.funcCount(), 0u);
        EXPECT_EQ(textOf(assigned.get(u"Caption")), u"Kelvo") << "the copies keep the object";
    }
    EXPECT_EQ(server.state().alive, 0);
}
