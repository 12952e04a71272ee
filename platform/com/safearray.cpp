/*
 * Creates, copies, indexes and frees arrays whose element type is chosen at run time. Creation
 * goes through createArray, which allocates a descriptor with the type hidden in front and a
 * separate zeroed data block; the other calls step back from the descriptor to find that type.
 * Element access goes through elementAddress, and copyElement and clearElement settle what each
 * type owns, so texts, interfaces and variants are duplicated and released correctly. The lock
 * count guards only against destruction: while it is above zero SafeArrayDestroy refuses, and each
 * lock or data access needs its matching release.
 */
#include "platform/com/oleauto.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The element type is kept in front of the descriptor, where SafeArrayGetVartype finds it.
struct ArrayBlock {
    VARTYPE vt;
    SAFEARRAY array;
};

// Steps back from the descriptor to the block around it. Valid only for descriptors made by
// createArray: for others it would read, or free, memory in front of them that is no ArrayBlock.
ArrayBlock* blockOf(SAFEARRAY* array)
{
    return reinterpret_cast<ArrayBlock*>(reinterpret_cast<unsigned char*>(array) -
                                         offsetof(ArrayBlock, array));
}

// Bytes per element; 0 marks a type that arrays cannot hold here, such as VT_DECIMAL, and makes
// createArray refuse it. A type added here that owns something also needs cases in featuresOf,
// clearElement and copyElement.
ULONG elementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
        return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

USHORT featuresOf(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR:
        return FADF_BSTR | FADF_HAVEVARTYPE;
    case VT_UNKNOWN:
        return FADF_UNKNOWN | FADF_HAVEVARTYPE;
    case VT_DISPATCH:
        return FADF_DISPATCH | FADF_HAVEVARTYPE;
    case VT_VARIANT:
        return FADF_VARIANT | FADF_HAVEVARTYPE;
    default:
        return FADF_HAVEVARTYPE;
    }
}

// The number of elements, or 0 when it would not fit the address space.
size_t elementCount(const SAFEARRAY* array)
{
    size_t count = 1;
    for (USHORT d = 0; d < array->cDims; ++d) {
        const size_t n = array->rgsabound[d].cElements;
        // Dividing first finds the overflow before the multiplication could wrap; the test for
        // zero keeps the division defined.
        if (n != 0 && count > SIZE_MAX / n)
            return 0;
        count *= n;
    }
    return count;
}

// Frees what one element owns.
void clearElement(VARTYPE vt, void* element)
{
    // Owning types are left empty, so clearing the same element twice frees nothing twice. Plain
    // numbers own nothing and keep their value.
    switch (vt) {
    case VT_BSTR:
        SysFreeString(*static_cast<BSTR*>(element));
        *static_cast<BSTR*>(element) = nullptr;
        break;
    case VT_UNKNOWN:
        if (auto* p = *static_cast<IUnknown**>(element))
            p->Release();
        *static_cast<IUnknown**>(element) = nullptr;
        break;
    case VT_DISPATCH:
        if (auto* p = *static_cast<IDispatch**>(element))
            p->Release();
        *static_cast<IDispatch**>(element) = nullptr;
        break;
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT*>(element));
        break;
    default:
        break;
    }
}

// Copies one element into freshly zeroed storage.
HRESULT copyElement(VARTYPE vt, void* target, const void* source, ULONG size)
{
    switch (vt) {
    case VT_BSTR: {
        BSTR text = *static_cast<const BSTR*>(source);
        BSTR copy = nullptr;
        if (text) {
            // Copies by the stored length rather than up to the first null, so null characters
            // within the text survive. A null text stays null and is no failure.
            copy = SysAllocStringLen(text, SysStringLen(text));
            if (!copy)
                return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(target) = copy;
        return S_OK;
    }
    case VT_UNKNOWN: {
        IUnknown* p = *static_cast<IUnknown* const*>(source);
        if (p)
            p->AddRef();
        *static_cast<IUnknown**>(target) = p;
        return S_OK;
    }
    case VT_DISPATCH: {
        IDispatch* p = *static_cast<IDispatch* const*>(source);
        if (p)
            p->AddRef();
        *static_cast<IDispatch**>(target) = p;
        return S_OK;
    }
    case VT_VARIANT:
        // VariantCopy clears its target first, so the target must be a valid empty variant;
        // leftover bytes would be taken for something to free.
        VariantInit(static_cast<VARIANT*>(target));
        return VariantCopy(static_cast<VARIANT*>(target), static_cast<const VARIANT*>(source));
    default:
        std::memcpy(target, source, size);
        return S_OK;
    }
}

// Takes bounds in the caller's order, first dimension first, and returns an unlocked array with
// zeroed elements, or null. Zero bytes are a null text, a null interface or a VT_EMPTY variant, so
// elements never written can be cleared like the others.
SAFEARRAY* createArray(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds)
{
    const ULONG size = elementSize(vt);
    // The limit of 64 dimensions matches the fixed bounds buffer in SafeArrayCopy; change both
    // together.
    if (!size || dims == 0 || dims > 64 || !bounds)
        return nullptr;
    // The descriptor already includes one bound, so only dims - 1 more are added: three dimensions
    // need room for two extra.
    const size_t blockSize = sizeof(ArrayBlock) + (dims - 1) * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<ArrayBlock*>(std::calloc(1, blockSize));
    if (!block)
        return nullptr;
    block->vt = vt;
    SAFEARRAY* array = &block->array;
    array->cDims = static_cast<USHORT>(dims);
    array->fFeatures = featuresOf(vt);
    array->cbElements = size;
    // Bounds are stored last dimension first, as the platform lays them out.
    for (UINT d = 0; d < dims; ++d)
        array->rgsabound[d] = bounds[dims - 1 - d];
    const size_t count = elementCount(array);
    // A dimension of zero elements leaves pvData null; the array is still valid and has its bounds
    // and type.
    if (count > 0) {
        // Keeps the byte total, count times element size, within size_t.
        if (count > SIZE_MAX / size) {
            std::free(block);
            return nullptr;
        }
        array->pvData = std::calloc(count, size);
        if (!array->pvData) {
            std::free(block);
            return nullptr;
        }
    }
    return array;
}

// The address of an element; E_INVALIDARG / DISP_E_BADINDEX as the platform answers.
HRESULT elementAddress(SAFEARRAY* array, const LONG* indices, void** element)
{
    if (!array || !indices || !element)
        return E_INVALIDARG;
    // The first dimension varies fastest. With 2 by 3 elements and lower bounds of 0, indices {1,
    // 2} give 1 * 1 + 2 * 2 = 5, the last of the six elements.
    size_t offset = 0;
    size_t stride = 1;
    // indices[0] is the first dimension, stored last in rgsabound.
    for (USHORT i = 0; i < array->cDims; ++i) {
        const SAFEARRAYBOUND& b = array->rgsabound[array->cDims - 1 - i];
        // Widened to 64 bits because the difference can exceed a LONG: index 2147483647 with lower
        // bound -1 gives 2147483648.
        const int64_t rel = static_cast<int64_t>(indices[i]) - b.lLbound;
        // A dimension without elements refuses every index here.
        if (rel < 0 || rel >= static_cast<int64_t>(b.cElements))
            return DISP_E_BADINDEX;
        offset += static_cast<size_t>(rel) * stride;
        stride *= b.cElements;
    }
    *element = static_cast<unsigned char*>(array->pvData) + offset * array->cbElements;
    return S_OK;
}

} // namespace

extern "C" SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds)
{
    return createArray(vt, dims, bounds);
}

extern "C" SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    SAFEARRAYBOUND bound{elements, lowerBound};
    return createArray(vt, 1, &bound);
}

extern "C" HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    // Read before anything is freed, since the type lives in the same block as the descriptor.
    const VARTYPE vt = blockOf(array)->vt;
    if (array->pvData) {
        const size_t count = elementCount(array);
        auto* data = static_cast<unsigned char*>(array->pvData);
        // Elements give up what they own before their storage goes; freeing the data alone would
        // leak texts and references.
        for (size_t i = 0; i < count; ++i)
            clearElement(vt, data + i * array->cbElements);
        std::free(array->pvData);
    }
    std::free(blockOf(array));
    return S_OK;
}

extern "C" HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy)
{
    if (!copy)
        return E_INVALIDARG;
    *copy = nullptr;
    if (!source)
        return S_OK;
    // createArray makes at most 64 dimensions; anything else is no array of ours.
    if (source->cDims == 0 || source->cDims > 64)
        return E_INVALIDARG;
    const VARTYPE vt = blockOf(source)->vt;
    SAFEARRAYBOUND bounds[64] = {};
    // Turns the stored order back into the caller's order, because createArray reverses it again:
    // stored {3, 2} becomes {2, 3} here and {3, 2} in the copy.
    for (USHORT d = 0; d < source->cDims; ++d)
        bounds[d] = source->rgsabound[source->cDims - 1 - d];
    SAFEARRAY* fresh = createArray(vt, source->cDims, bounds);
    if (!fresh)
        return E_OUTOFMEMORY;
    const size_t count = elementCount(source);
    auto* from = static_cast<unsigned char*>(source->pvData);
    auto* to = static_cast<unsigned char*>(fresh->pvData);
    for (size_t i = 0; i < count; ++i) {
        const HRESULT hr = copyElement(vt, to + i * fresh->cbElements,
                                       from + i * source->cbElements, source->cbElements);
        if (FAILED(hr)) {
            // The elements not yet reached are still zero, so the half-filled copy can be
            // destroyed like a full one. The source's locks are not carried over, so the copy is
            // never refused as locked.
            SafeArrayDestroy(fresh);
            return hr;
        }
    }
    *copy = fresh;
    return S_OK;
}

extern "C" UINT SafeArrayGetDim(SAFEARRAY* array)
{
    return array ? array->cDims : 0;
}

extern "C" UINT SafeArrayGetElemsize(SAFEARRAY* array)
{
    return array ? array->cbElements : 0;
}

extern "C" HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt)
{
    if (!array || !vt)
        return E_INVALIDARG;
    *vt = blockOf(array)->vt;
    return S_OK;
}

extern "C" HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    // Dimensions count from 1 and are stored in reverse: of two, dimension 1 is rgsabound[1] and
    // dimension 2 is rgsabound[0].
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[array->cDims - dim].lLbound;
    return S_OK;
}

extern "C" HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    // The upper bound is the last valid index: 5 elements from 1 give 5. An empty dimension
    // answers one below its lower bound, so 0 elements from 0 give -1.
    const SAFEARRAYBOUND& b = array->rgsabound[array->cDims - dim];
    *bound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

extern "C" HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    ++array->cLocks;
    return S_OK;
}

extern "C" HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    // An unlock without a lock is refused; the unsigned count would otherwise wrap and the array
    // could no longer be destroyed.
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

extern "C" HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    // The lock stays after the return, so the data cannot be freed by SafeArrayDestroy until
    // SafeArrayUnaccessData is called.
    SafeArrayLock(array);
    *data = array->pvData;
    return S_OK;
}

extern "C" HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    return SafeArrayUnlock(array);
}

// Gives the address inside the array itself: nothing is copied or locked, and the pointer ends
// with the array.
extern "C" HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, LONG* indices, void** element)
{
    return elementAddress(array, indices, element);
}

extern "C" HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value)
{
    if (!value)
        return E_INVALIDARG;
    void* element = nullptr;
    const HRESULT hr = elementAddress(array, indices, &element);
    if (FAILED(hr))
        return hr;
    // Overwrites `value` without freeing what it held, so pass empty storage. The caller owns the
    // copied text, variant or reference.
    return copyElement(blockOf(array)->vt, value, element, array->cbElements);
}

extern "C" HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value)
{
    void* element = nullptr;
    const HRESULT hr = elementAddress(array, indices, &element);
    if (FAILED(hr))
        return hr;
    const VARTYPE vt = blockOf(array)->vt;
    // A BSTR element is put from the text itself, every other kind from a pointer to the value.
    unsigned char fresh[sizeof(VARIANT)] = {};
    HRESULT copied;
    // A null `value` is accepted here and stores a null text; for the other types it is an error.
    if (vt == VT_BSTR) {
        BSTR text = static_cast<BSTR>(value);
        copied = copyElement(vt, fresh, &text, array->cbElements);
    } else {
        if (!value)
            return E_INVALIDARG;
        copied = copyElement(vt, fresh, value, array->cbElements);
    }
    if (FAILED(copied))
        return copied;
    // The old content goes only after the copy has succeeded, so a failure leaves the element as
    // it was, and a value taken from this same element is still alive while copied.
    clearElement(vt, element);
    // Moves ownership: the element takes over what `fresh` holds, so `fresh` must not be cleared
    // afterwards.
    std::memcpy(element, fresh, array->cbElements);
    return S_OK;
}
