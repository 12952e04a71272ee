#pragma once

// Type information of automation objects: the description of an interface's members that a
// client reads to call them by name. CreateDispTypeInfo makes it from a table of the members,
// as servers without a type library describe themselves.

#include "platform/com/oleauto.h"

enum TYPEKIND : int {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
};

enum FUNCKIND : int {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL = 1,
    FUNC_NONVIRTUAL = 2,
    FUNC_STATIC = 3,
    FUNC_DISPATCH = 4,
};

// The same values as DISPATCH_METHOD ... DISPATCH_PROPERTYPUTREF.
enum INVOKEKIND : int {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

enum CALLCONV : int {
    CC_CDECL = 1,
    CC_PASCAL = 2,
    CC_STDCALL = 4,
};

enum VARKIND : int {
    VAR_PERINSTANCE = 0,
    VAR_STATIC = 1,
    VAR_CONST = 2,
    VAR_DISPATCH = 3,
};

struct TYPEDESC {
    union {
        TYPEDESC* lptdesc; // VT_PTR, VT_SAFEARRAY
        DWORD hreftype;    // VT_USERDEFINED
    };
    VARTYPE vt;
};

struct PARAMDESC {
    void* pparamdescex;
    USHORT wParamFlags;
};

struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};

struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam; // cParams of them
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc; // the result
    WORD wFuncFlags;
};

struct VARDESC {
    MEMBERID memid;
    LPOLESTR lpstrSchema;
    union {
        ULONG oInst;
        VARIANT* lpvarValue;
    };
    ELEMDESC elemdescVar;
    WORD wVarFlags;
    VARKIND varkind;
};

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias;
};

constexpr MEMBERID MEMBERID_NIL = -1;
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);

// The descriptions handed out belong to the type information and go back to it through the
// matching Release call.
struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
    // By index from 0; TYPE_E_ELEMENTNOTFOUND past the last.
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** desc) = 0;
    // The member's name, then its parameters' names, at most `max` of them; each a new BSTR
    // for the caller to free.
    virtual HRESULT GetNames(MEMBERID memid, BSTR* names, UINT max, UINT* count) = 0;
    // The member named first (case ignored for ASCII letters), then its parameters by name;
    // DISP_E_UNKNOWNNAME when any is unknown (MEMBERID_NIL in its place).
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
    virtual void ReleaseVarDesc(VARDESC* desc) = 0;

protected:
    ~ITypeInfo() = default;
};

extern PLATFORM_API const IID IID_ITypeInfo;

namespace platform {
template <>
struct InterfaceId<ITypeInfo> {
    static const IID& value() { return IID_ITypeInfo; }
};
} // namespace platform

// The members of an interface as a server lists them.
struct PARAMDATA {
    OLECHAR* szName;
    VARTYPE vt;
};

struct METHODDATA {
    OLECHAR* szName;
    PARAMDATA* ppdata; // cArgs of them
    DISPID dispid;
    UINT iMeth;
    CALLCONV cc;
    UINT cArgs;
    WORD wFlags; // DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT
    VARTYPE vtReturn;
};

struct INTERFACEDATA {
    METHODDATA* pmethdata; // cMembers of them
    UINT cMembers;
};

extern "C" {
// Type information of an interface whose members are the table's functions, in its order; the
// table is copied. Handed out with one reference.
PLATFORM_API HRESULT CreateDispTypeInfo(INTERFACEDATA* members, LCID lcid, ITypeInfo** info);
// ITypeInfo::GetIDsOfNames, for servers that answer IDispatch::GetIDsOfNames from their type
// information.
PLATFORM_API HRESULT DispGetIDsOfNames(ITypeInfo* info, LPOLESTR* names, UINT count, DISPID* ids);
}
