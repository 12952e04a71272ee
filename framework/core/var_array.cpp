/*
 * Owns a SAFEARRAY of variants and lends its elements as var references, which works because a var
 * has the layout of a VARIANT.
 */
#include "framework/core/var_array.h"

namespace vcore {

var_array::~var_array()
{
    SafeArrayDestroy(_array);
}

bool var_array::create(int n)
{
    SafeArrayDestroy(_array);
    // Cleared at once, so a failed create() leaves no dangling pointer for the destructor.
    _array = nullptr;
    if (n <= 0)
        return false;
    _array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(n));
    return _array != nullptr;
}

uint32_t var_array::count() const
{
    if (!_array || !_array->pvData)
        return 0;
    // In 64 bits, two dimensions of 65536 give 4294967296 instead of wrapping to 0.
    uint64_t n = 1;
    for (USHORT d = 0; d < _array->cDims; ++d)
        n *= _array->rgsabound[d].cElements;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

var* var_array::v(int32_t i)
{
    VARTYPE type = VT_EMPTY;
    // Only an array of variants has variants to hand out.
    if (!_array || SafeArrayGetVartype(_array, &type) != S_OK || type != VT_VARIANT)
        return nullptr;
    if (i < 0 || static_cast<uint32_t>(i) >= count())
        return nullptr;
    return static_cast<var*>(static_cast<VARIANT*>(_array->pvData) + i);
}

var& var_array::operator[](int i)
{
    if (var* element = v(i))
        return *element;
    static thread_local var none;
    // Emptied on each miss, so earlier writes to it do not persist.
    none.setEmpty();
    return none;
}

} // namespace vcore
