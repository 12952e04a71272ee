/*
 * Builds type information from a small METHODDATA table and reads it back through ITypeInfo and
 * DispGetIDsOfNames. The fixture creates the object before each test and releases it afterwards.
 * Function descriptions are fetched by table index, while names are fetched by member id, so the
 * two numberings must not be mixed. Descriptions go back through the matching Release call, and
 * returned names are freed by the test.
 */
#include "platform/com/typeInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A counter with a caption: a property read and written under one id, and a method.
class DispTypeInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        INTERFACEDATA data{methods, 3};
        ASSERT_EQ(CreateDispTypeInfo(&data, 0, &info), S_OK);
    }
    void TearDown() override { info->Release(); }

    // The table's name fields are not const, hence the casts on the literals.
    PARAMDATA putParams[1] = {{const_cast<OLECHAR*>(u"value"), VT_BSTR}};
    PARAMDATA addParams[2] = {{const_cast<OLECHAR*>(u"a"), VT_I4}, {const_cast<OLECHAR*>(u"b"), VT_I4}};
    // The first two rows share id 1 and differ in their DISPATCH flag, so three rows describe two
    // members.
    METHODDATA methods[3] = {
        {const_cast<OLECHAR*>(u"Caption"), nullptr, 1, 7, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_BSTR},
        {const_cast<OLECHAR*>(u"Caption"), putParams, 1, 8, CC_STDCALL, 1, DISPATCH_PROPERTYPUT, VT_EMPTY},
        {const_cast<OLECHAR*>(u"Add"), addParams, 2, 9, CC_STDCALL, 2, DISPATCH_METHOD, VT_I4},
    };
    ITypeInfo* info = nullptr;
};

TEST_F(DispTypeInfo, DescribesEveryMemberInTableOrder)
{
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->cFuncs, 3);
    EXPECT_EQ(attr->cVars, 0);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    info->ReleaseTypeAttr(attr);

    struct Row {
        MEMBERID memid;
        INVOKEKIND kind;
        SHORT params;
        VARTYPE result;
    } rows[] = {{1, INVOKE_PROPERTYGET, 0, VT_BSTR}, {1, INVOKE_PROPERTYPUT, 1, VT_EMPTY}, {2, INVOKE_FUNC, 2, VT_I4}};
    // Here i is the position in the table: index 1 is the Caption setter, whose member id is also
    // 1, but index 2 is Add and index 0 the getter.
    for (UINT i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &desc), S_OK);
        EXPECT_EQ(desc->memid, rows[i].memid);
        EXPECT_EQ(desc->invkind, rows[i].kind);
        EXPECT_EQ(desc->cParams, rows[i].params);
        EXPECT_EQ(desc->elemdescFunc.tdesc.vt, rows[i].result);
        // The getter has no parameters, so its parameter array is not touched.
        if (desc->cParams) {
            EXPECT_EQ(desc->lprgelemdescParam[0].tdesc.vt, i == 1 ? VT_BSTR : VT_I4);
        }
        info->ReleaseFuncDesc(desc);
    }
    // A non-null start value, never dereferenced, so that the null below shows the failed call
    // cleared it.
    FUNCDESC* past = reinterpret_cast<FUNCDESC*>(this);
    EXPECT_EQ(info->GetFuncDesc(3, &past), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(past, nullptr);
    VARDESC* var = nullptr;
    EXPECT_EQ(info->GetVarDesc(0, &var), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(DispTypeInfo, NamesComeWithTheirParameters)
{
    BSTR names[4] = {};
    UINT count = 0;
    ASSERT_EQ(info->GetNames(2, names, 4, &count), S_OK);
    // The member's name comes first, then its parameters in order: Add, a, b.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(std::u16string(names[0]), u"Add");
    EXPECT_EQ(std::u16string(names[2]), u"b");
    // The strings belong to the caller; only the first count entries were filled.
    for (UINT i = 0; i < count; ++i)
        SysFreeString(names[i]);
    ASSERT_EQ(info->GetNames(2, names, 1, &count), S_OK);
    EXPECT_EQ(count, 1u) << "no more than asked";
    SysFreeString(names[0]);
    EXPECT_EQ(info->GetNames(77, names, 1, &count), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(DispTypeInfo, IdsOfNamesIgnoreTheCaseOfLetters)
{
    // The first name picks the member and the rest are looked up among its parameters: B matches
    // b, at position 1 counting from 0.
    LPOLESTR names[2] = {const_cast<OLECHAR*>(u"ADD"), const_cast<OLECHAR*>(u"B")};
    DISPID ids[2] = {};
    ASSERT_EQ(DispGetIDsOfNames(info, names, 2, ids), S_OK);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 1) << "the parameter's position";
    names[1] = const_cast<OLECHAR*>(u"c");
    EXPECT_EQ(DispGetIDsOfNames(info, names, 2, ids), DISP_E_UNKNOWNNAME);
    // One unknown name fails the call, yet the names that were found keep their ids.
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], MEMBERID_NIL);
    names[0] = const_cast<OLECHAR*>(u"Subtract");
    EXPECT_EQ(DispGetIDsOfNames(info, names, 1, ids), DISP_E_UNKNOWNNAME);
}

TEST(DispTypeInfoMaking, RefusesIncompleteTables)
{
    ITypeInfo* info = nullptr;
    // Complete except for its name, so the null name is what gets the table refused.
    METHODDATA unnamed{nullptr, nullptr, 1, 0, CC_STDCALL, 0, DISPATCH_METHOD, VT_EMPTY};
    INTERFACEDATA data{&unnamed, 1};
    EXPECT_EQ(CreateDispTypeInfo(&data, 0, &info), E_INVALIDARG);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(CreateDispTypeInfo(nullptr, 0, &info), E_INVALIDARG);
}

} // namespace
