/*
 * Lays out the values that pass between objects and callers when their types are known only at run
 * time. A VARIANT's type word tells which union member is live and so what VariantClear has to
 * free. A SAFEARRAY keeps elements of one such type behind a descriptor, and IDispatch takes its
 * arguments and gives its result as VARIANTs. A BSTR carries its length in front of its text, so
 * it must come from the Sys calls and be freed by SysFreeString, directly or through the variant
 * or array that owns it.
 */
#pragma once

// Automation types: BSTR, VARIANT, SAFEARRAY and IDispatch, with the calls the programs use.

#include "platform/com/unknown.h"

using BSTR = OLECHAR*;
using FLOAT = float;
using DOUBLE = double;

// The low values name a type and the high bits modify it: VT_ARRAY | VT_I4 is 0x2003, and masking
// with VT_TYPEMASK gives back 3. The numbers are part of the binary interface and must not change.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;
struct SAFEARRAY;

// 16 bytes: the type word, three reserved words and an 8-byte value.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    // The members share the same bytes and none records which was written, so read only the one
    // `vt` names. With VT_BYREF the value is a pointer to storage the variant does not own.
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        BYTE bVal;
        CHAR cVal;
        SHORT iVal;
        USHORT uiVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        DATE date;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        char* pszVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};
static_assert(sizeof(VARIANT) == 16, "a VARIANT is 16 bytes");
using VARIANTARG = VARIANT;

// Valid indices run from lLbound to lLbound + cElements - 1: 5 elements from 1 are reached by 1 to
// 5.
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    // SafeArrayDestroy refuses the array while this is above zero.
    ULONG cLocks;
    void* pvData;
    // Declared with one entry but allocated with cDims of them, last dimension first, so
    // sizeof(SAFEARRAY) covers a single dimension only.
    SAFEARRAYBOUND rgsabound[1];
};

constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

struct DISPPARAMS {
    // Arguments stand in reverse: the last one is rgvarg[0].
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// Filled by the callee when Invoke answers DISP_E_EXCEPTION; the three texts then belong to the
// caller, who frees them.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

constexpr WORD DISPATCH_METHOD = 1;
constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

struct ITypeInfo;

// A caller turns a name into a DISPID with GetIDsOfNames and passes that number to Invoke. The
// protected destructor keeps callers from deleting through this interface; they use Release.
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};

extern PLATFORM_API const IID IID_IDispatch;
extern PLATFORM_API const IID IID_NULL;

namespace platform {
template <>
struct InterfaceId<IDispatch> {
    static const IID& value() { return IID_IDispatch; }
};
} // namespace platform

extern "C" {
// BSTR: a 32-bit byte count stands before the text; the text is terminated.
PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
// The length is given in characters, so the text may hold null characters within it.
PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
PLATFORM_API BSTR SysAllocStringByteLen(const char* bytes, UINT length);
PLATFORM_API BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
PLATFORM_API void SysFreeString(BSTR text);
// Counts characters where SysStringByteLen counts bytes: "abc" gives 3 and 6.
PLATFORM_API UINT SysStringLen(BSTR text);
PLATFORM_API UINT SysStringByteLen(BSTR text);

// Sets the empty state without freeing anything, so it is for fresh memory; used on a variant that
// owns a text or reference, it would leak it.
PLATFORM_API void VariantInit(VARIANTARG* v);
// Frees what the variant owns (a BSTR, an interface reference, an array) and empties it.
PLATFORM_API HRESULT VariantClear(VARIANTARG* v);
// Clears the target, then copies the source: texts and arrays duplicated, interfaces AddRef'd.
PLATFORM_API HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source);

PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);
PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY* array);
PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
PLATFORM_API HRESULT SafeArrayLock(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array as well as giving its data, so each success needs one SafeArrayUnaccessData.
PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, LONG* indices, void** element);
// Copies an element out (texts duplicated, variants copied, interfaces AddRef'd).
PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value);
// Copies a value in, freeing what the element held before.
PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);

// Task memory: what one side allocates and the other frees.
PLATFORM_API void* CoTaskMemAlloc(SIZE_T bytes);
// When it fails for a nonzero size it returns null and the old block stays valid, so keep the old
// pointer until the result is tested.
PLATFORM_API void* CoTaskMemRealloc(void* block, SIZE_T bytes);
PLATFORM_API void CoTaskMemFree(void* block);
}
