#pragma once

#include "platform/export.h"
#include "platform/types.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

extern "C" {
// Writes the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case digits);
// returns the characters written with the terminator (39), or 0 when `cchMax` is too small.
PLATFORM_API int StringFromGUID2(REFGUID guid, LPOLESTR out, int cchMax);
// Reads the braced registry form (E_INVALIDARG and GUID_NULL when it is malformed), or a
// program identifier (CLSIDFromProgID, platform/com/classes.h) for a text without a brace.
PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);
// The braced form only; E_INVALIDARG (and GUID_NULL) for anything else.
PLATFORM_API HRESULT IIDFromString(LPCOLESTR text, IID* out);
}
