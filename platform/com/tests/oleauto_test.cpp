/*
 * Checks automation values by who owns what: a BSTR carries its own length, a variant owns the
 * text or reference it holds, and a safe array owns copies of its elements. The tests build values
 * through the C functions, then free one holder before reading the other, so a shared buffer or a
 * missing reference would show. CountedObject makes the reference count readable for the interface
 * case.
 */
#include "platform/com/oleauto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A COM object that only counts its references, to see who holds it.
class CountedObject : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // Starts at 1 for the test itself. Release only counts down and never deletes, so the object
    // can live on the stack.
    ULONG refs = 1;
};

} // namespace

TEST(Bstr, KeepsLengthIncludingEmbeddedZeros)
{
    // A search for the terminator would stop after one character, so only a stored length gives 3,
    // or 6 in bytes at two bytes per OLECHAR.
    const OLECHAR text[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(text, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(b[3], 0);
    SysFreeString(b);
}

TEST(Bstr, NullTextGivesNullAndFreeingNullIsHarmless)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, ByteLengthStringsAreTerminated)
{
    // Three bytes are not a whole number of OLECHARs, so the length and the terminator are both
    // checked in bytes.
    BSTR b = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), 3u);
    EXPECT_EQ(reinterpret_cast<const char*>(b)[3], 0);
    SysFreeString(b);
}

TEST(Variant, CopyDuplicatesTextAndCountsInterfaces)
{
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"hello");
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    // The source goes first: the copy's text can be read afterwards only if it has a buffer of its
    // own.
    VariantClear(&text);
    EXPECT_EQ(std::u16string(copy.bstrVal), u"hello");

    CountedObject object;
    VARIANT unk;
    VariantInit(&unk);
    unk.vt = VT_UNKNOWN;
    unk.punkVal = &object;
    // The copy still holds its text here; VariantCopy clears the target before it takes the
    // interface.
    ASSERT_EQ(VariantCopy(&copy, &unk), S_OK);
    EXPECT_EQ(object.refs, 2u);
    VariantClear(&copy);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(copy.vt, VT_EMPTY);
}

TEST(Variant, ByReferenceValuesAreNotFreed)
{
    BSTR owned = SysAllocString(u"kept");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BSTR | VT_BYREF;
    ref.pbstrVal = &owned;
    // The variant only points at `owned`, so the string must survive for its real owner to free
    // below.
    VariantClear(&ref);
    EXPECT_EQ(std::u16string(owned), u"kept");
    SysFreeString(owned);
}

TEST(SafeArray, VectorOfVariantsHoldsAndFreesItsTexts)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    ASSERT_NE(a, nullptr);
    LONG lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
    EXPECT_EQ(vt, VT_VARIANT);

    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"x");
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(a, &index, &v), S_OK);
    VariantClear(&v);

    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(SafeArrayGetElement(a, &index, &out), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(out.bstrVal), u"x");
    VariantClear(&out);

    // Three elements from lower bound 0 end at index 2, so 3 is the first one past the end.
    index = 3;
    EXPECT_EQ(SafeArrayGetElement(a, &index, &out), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, LockedArrayIsNotDestroyed)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, 2);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, TwoDimensionsIndexFirstDimensionFastest)
{
    // Each bound is a count, then a lower bound: the first index runs 0 to 1, the second 1 to 3.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 1}};
    SAFEARRAY* a = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(a, nullptr);
    LONG idx[2] = {1, 3};
    LONG value = 42;
    ASSERT_EQ(SafeArrayPutElement(a, idx, &value), S_OK);
    void* data = nullptr;
    SafeArrayAccessData(a, &data);
    // Element (1, 3) is at 1 + 2 * (3 - 1) = 5.
    EXPECT_EQ(static_cast<LONG*>(data)[5], 42);
    SafeArrayUnaccessData(a);
    LONG outside[2] = {2, 1};
    EXPECT_EQ(SafeArrayPutElement(a, outside, &value), DISP_E_BADINDEX);
    SafeArrayDestroy(a);
}
