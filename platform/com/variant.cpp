/*
 * Initialises, frees and duplicates variants, with `vt` deciding who owns the value. Under
 * VT_BYREF the variant merely points at someone else's; otherwise it owns its array, text or
 * interface reference. VariantCopy empties its target through VariantClear, then takes a copy or a
 * reference of its own.
 */
#include "platform/com/oleauto.h"

#include <cstring>

// Overwrites without freeing, so it is for raw memory; a value already held would be lost. All
// zeros means VT_EMPTY.
extern "C" void VariantInit(VARIANTARG* v)
{
    if (v)
        std::memset(v, 0, sizeof *v);
}

extern "C" HRESULT VariantClear(VARIANTARG* v)
{
    if (!v)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    // By-reference values belong to someone else: only the variant's own values are freed.
    if (!(v->vt & VT_BYREF)) {
        // Tested before the type, because the low bits then name the element type: VT_ARRAY |
        // VT_BSTR holds an array, not a text.
        if (v->vt & VT_ARRAY) {
            hr = SafeArrayDestroy(v->parray);
        } else {
            switch (v->vt & VT_TYPEMASK) {
            case VT_BSTR:
                SysFreeString(v->bstrVal);
                break;
            case VT_UNKNOWN:
                if (v->punkVal)
                    v->punkVal->Release();
                break;
            case VT_DISPATCH:
                if (v->pdispVal)
                    v->pdispVal->Release();
                break;
            default:
                break;
            }
        }
    }
    // A locked array refuses to be destroyed; the variant keeps it and can be cleared again later.
    if (FAILED(hr))
        return hr;
    std::memset(v, 0, sizeof *v);
    return S_OK;
}

extern "C" HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source)
{
    if (!target || !source)
        return E_INVALIDARG;
    // Clearing the target would free the source as well.
    if (target == source)
        return S_OK;
    const HRESULT cleared = VariantClear(target);
    if (FAILED(cleared))
        return cleared;
    VARIANT copy = *source;
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            SAFEARRAY* array = nullptr;
            if (source->parray) {
                const HRESULT hr = SafeArrayCopy(source->parray, &array);
                if (FAILED(hr))
                    return hr;
            }
            copy.parray = array;
        } else {
            switch (source->vt & VT_TYPEMASK) {
            case VT_BSTR:
                if (source->bstrVal) {
                    // Goes by the stored length, so zeros inside the text survive.
                    copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
                    if (!copy.bstrVal)
                        return E_OUTOFMEMORY;
                }
                break;
            case VT_UNKNOWN:
                if (source->punkVal)
                    source->punkVal->AddRef();
                break;
            case VT_DISPATCH:
                if (source->pdispVal)
                    source->pdispVal->AddRef();
                break;
            default:
                break;
            }
        }
    }
    *target = copy;
    return S_OK;
}
