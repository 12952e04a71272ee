/*
 * Follows objects through the running object table: registered under a moniker, found by name,
 * enumerated and revoked. The fixture gives each test the table, a memory stream to publish and an
 * item moniker to name it. The table is shared by the whole process, so the tests revoke the
 * cookies they obtain and filter out names that are not theirs. Reference counts taken before and
 * after show when the table holds the object.
 */
#include "platform/com/apartment.h"
#include "platform/com/moniker.h"
#include "platform/com/oleauto.h"
#include "platform/com/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The object's reference count as it stands.
ULONG refsOf(IUnknown* object)
{
    // COM has no call that reads a count, but Release returns the new one, so a matched pair
    // reports it unchanged. The figure is reliable only while no other thread takes or drops
    // references.
    object->AddRef();
    return object->Release();
}

// The moniker allocates the text and the caller must free it with CoTaskMemFree, so it is copied
// into a string first. A null text becomes an empty string.
std::u16string displayNameOf(IMoniker* name)
{
    LPOLESTR text = nullptr;
    EXPECT_EQ(name->GetDisplayName(nullptr, nullptr, &text), S_OK);
    std::u16string out = text ? text : u"";
    CoTaskMemFree(text);
    return out;
}

class RunningObjectTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first: on a thread without COM, GetRunningObjectTable answers
        // CO_E_NOTINITIALIZED.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &object), S_OK);
        ASSERT_EQ(CreateItemMoniker(u"!", u"FilterGraph 0000abcd pid 00000001", &name), S_OK);
    }
    void TearDown() override
    {
        name->Release();
        object->Release();
        table->Release();
    }

    IRunningObjectTable* table = nullptr;
    IStream* object = nullptr;
    IMoniker* name = nullptr;
};

TEST_F(RunningObjectTable, PublishesAnObjectUnderItsItemName)
{
    EXPECT_EQ(displayNameOf(name), u"!FilterGraph 0000abcd pid 00000001");
    EXPECT_EQ(table->IsRunning(name), S_FALSE);
    const ULONG before = refsOf(object);
    DWORD cookie = 0;
    ASSERT_EQ(table->Register(0, object, name, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(refsOf(object), before + 1) << "the table holds the object";
    EXPECT_EQ(table->IsRunning(name), S_OK);

    IUnknown* found = nullptr;
    ASSERT_EQ(table->GetObject(name, &found), S_OK);
    EXPECT_EQ(found, static_cast<IUnknown*>(object));
    found->Release();

    // Another moniker of the same name finds it too, and binds to it.
    IMoniker* same = nullptr;
    ASSERT_EQ(CreateItemMoniker(u"!", u"FilterGraph 0000abcd pid 00000001", &same), S_OK);
    IStream* bound = nullptr;
    ASSERT_EQ(same->BindToObject(nullptr, nullptr, IID_IStream, reinterpret_cast<void**>(&bound)), S_OK);
    EXPECT_EQ(bound, object);
    bound->Release();
    same->Release();

    ASSERT_EQ(table->Revoke(cookie), S_OK);
    // The first Revoke used up the cookie, so a second one is an invalid argument.
    EXPECT_EQ(table->Revoke(cookie), E_INVALIDARG);
    EXPECT_EQ(refsOf(object), before);
    // `found` still holds the pointer released earlier, so the null check below proves that a
    // failed lookup clears its output.
    EXPECT_EQ(table->GetObject(name, &found), MK_E_UNAVAILABLE);
    EXPECT_EQ(found, nullptr);
    void* none = nullptr;
    EXPECT_EQ(name->BindToObject(nullptr, nullptr, IID_IStream, &none), MK_E_NOOBJECT);
}

TEST_F(RunningObjectTable, EnumeratesWhatIsPublishedInOrder)
{
    IMoniker* second = nullptr;
    ASSERT_EQ(CreateItemMoniker(u"!", u"second", &second), S_OK);
    DWORD a = 0;
    DWORD b = 0;
    DWORD c = 0;
    ASSERT_EQ(table->Register(0, object, name, &a), S_OK);
    ASSERT_EQ(table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object, second, &b), S_OK);
    // This is a success code: the duplicate gets its own entry and cookie, so it shows up in the
    // list and must be revoked too.
    EXPECT_EQ(table->Register(0, object, name, &c), MK_S_MONIKERALREADYREGISTERED);

    std::vector<std::u16string> names;
    IEnumMoniker* list = nullptr;
    ASSERT_EQ(table->EnumRunning(&list), S_OK);
    IMoniker* item = nullptr;
    ULONG fetched = 0;
    // Next stops returning S_OK when the list runs out. Each item arrives with a reference that
    // the loop has to release.
    while (list->Next(1, &item, &fetched) == S_OK) {
        names.push_back(displayNameOf(item));
        item->Release();
    }
    list->Release();
    // Other tests of this process may have published names of their own.
    std::vector<std::u16string> ours;
    for (const std::u16string& n : names)
        if (n == u"!second" || n == u"!FilterGraph 0000abcd pid 00000001")
            ours.push_back(n);
    // The order is that of registration, and the name registered twice appears twice.
    EXPECT_EQ(ours, (std::vector<std::u16string>{u"!FilterGraph 0000abcd pid 00000001", u"!second",
                                                 u"!FilterGraph 0000abcd pid 00000001"}));
    for (DWORD cookie : {a, b, c})
        EXPECT_EQ(table->Revoke(cookie), S_OK);
    second->Release();
}

TEST_F(RunningObjectTable, IsTheCOMRuntimes)
{
    // A new thread has not called CoInitializeEx, unlike the fixture's thread.
    std::thread([] {
        IRunningObjectTable* t = nullptr;
        EXPECT_EQ(GetRunningObjectTable(0, &t), CO_E_NOTINITIALIZED);
        EXPECT_EQ(t, nullptr);
    }).join();
    DWORD cookie = 0;
    EXPECT_EQ(table->Register(0, nullptr, name, &cookie), E_INVALIDARG);
    EXPECT_EQ(table->Register(0, object, nullptr, &cookie), E_INVALIDARG);
    IBindCtx* context = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &context), S_OK);
    // Starts as a non-null value so that the check for null shows the failed call wrote to it.
    void* storage = reinterpret_cast<void*>(1);
    EXPECT_EQ(name->BindToStorage(context, nullptr, IID_IStream, &storage), MK_E_NOSTORAGE);
    EXPECT_EQ(storage, nullptr);
    context->Release();
}

} // namespace
