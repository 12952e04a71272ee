/*
 * Stores one value in a VARIANT and converts it to the requested type when it is read. The numeric
 * getters first call v(), which steps through a reference to another variant, then choose a case
 * by the masked type and fetch the raw value with valueOf(). Texts become a double through
 * str::calculate() and are then cut to the integer type. Setters work on the variant itself, so
 * setting one that refers to another drops the reference and leaves its target unchanged.
 * Ownership depends on vt being exactly VT_BSTR, the one type freeS() releases.
 */
#include "framework/core/var.h"

#include "framework/core/internal/numberText.h"
#include "framework/core/wtext.h"

#include <cfloat>
#include <cstring>
#include <limits>

namespace vcore {

namespace {

// Compared as a whole, so an array of variants by reference, which also has the VT_ARRAY bit, is
// not taken for a single variant.
constexpr VARTYPE kRefVariant = VT_BYREF | VT_VARIANT;

// The value of type T, in the value field or behind its pointer.
template <typename T>
T valueOf(const VARIANT& x)
{
    if (x.vt & VT_BYREF)
        return x.byref ? *static_cast<const T*>(x.byref) : T();
    // The value members share one address, so copying sizeof(T) bytes from llVal fetches the
    // member of type T. T must not be larger than 8 bytes.
    T t;
    std::memcpy(&t, &x.llVal, sizeof t);
    return t;
}

// A real truncated toward 0; out of range and NaN give the smallest value, as the station
// platform's conversion does.
template <typename I>
I truncated(double d)
{
    // For int32_t the open range is -2147483649 to 2147483648, so 2147483647.9 still gives
    // 2147483647. For int64_t the lower bound minus 1.0 rounds back to the bound, which then fails
    // the test but is returned all the same. The range is negated so that NaN, for which both
    // comparisons are false, ends here too; casting it would be undefined.
    if (!(d > static_cast<double>(std::numeric_limits<I>::min()) - 1.0 &&
          d < -static_cast<double>(std::numeric_limits<I>::min())))
        return std::numeric_limits<I>::min();
    return static_cast<I>(d);
}

// A real rounded to a 32-bit float; beyond its range it is infinite, as the hardware rounds.
float toFloat(double d)
{
    // Tested before the cast, because converting a double outside the float range is undefined in
    // C++. NaN fails both tests and stays NaN.
    if (d > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (d < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

double calculateText(const char16_t* text)
{
    return str(text).calculate();
}

double calculateBytes(const char* text)
{
    return str(text).calculate();
}

const char16_t* const kTrueWords[] = {u"TRUE", u"WAHR", u"ON", u"JA", u"YES", u"AN"};

} // namespace

// Constructors must run this before any setter: setters call freeS(), which reads vt, and a stray
// VT_BSTR there would free a garbage pointer.
void var::_init()
{
    std::memset(static_cast<VARIANT*>(this), 0, sizeof(VARIANT));
}

var::var(const VARIANT& other)
{
    _init();
    // Only a directly held text is duplicated. A text by reference is copied as a pointer, so both
    // variants then refer to the same BSTR.
    if (other.vt == VT_BSTR) {
        setS(other.bstrVal);
        return;
    }
    std::memcpy(static_cast<VARIANT*>(this), &other, sizeof(VARIANT));
}

var::var(const VARIANT* other)
{
    _init();
    if (!other) {
        setI(0);
        return;
    }
    if (other->vt == VT_BSTR) {
        setS(other->bstrVal);
        return;
    }
    std::memcpy(static_cast<VARIANT*>(this), other, sizeof(VARIANT));
}

// Follows one step only: if the target is itself a reference, that reference is returned. The cast
// relies on var adding no data to VARIANT. A null reference yields this variant.
var& var::v()
{
    if (vt == kRefVariant && pvarVal)
        return *static_cast<var*>(pvarVal);
    return *this;
}

const var& var::v() const
{
    if (vt == kRefVariant && pvarVal)
        return *static_cast<const var*>(pvarVal);
    return *this;
}

bool var::isI() const
{
    switch (type()) {
    case VT_I2:
    case VT_I4:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

void var::setI(int32_t i)
{
    freeS();
    vt = VT_I4;
    lVal = i;
}

void var::setI64(int64_t i)
{
    freeS();
    vt = VT_I8;
    llVal = i;
}

void var::setF(double f)
{
    freeS();
    vt = VT_R8;
    dblVal = f;
}

void var::setS(const char16_t* text)
{
    // The copy is made first: `text` may be the text this variant owns.
    BSTR copy = SysAllocString(text);
    freeS();
    vt = VT_BSTR;
    bstrVal = copy;
}

void var::setB(bool b)
{
    freeS();
    vt = VT_BOOL;
    boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

void var::setD(IDispatch* d)
{
    freeS();
    vt = VT_DISPATCH;
    pdispVal = d;
}

void var::setU(IUnknown* u)
{
    freeS();
    vt = VT_UNKNOWN;
    punkVal = u;
}

void var::setP(void* p)
{
    freeS();
    vt = VT_VOID;
    byref = p;
}

void var::setArray(SAFEARRAY* a)
{
    vt = VT_SAFEARRAY;
    parray = a;
}

void var::freeS()
{
    if (vt == VT_BSTR)
        SysFreeString(bstrVal);
    // Resetting the type makes a second call harmless, such as the destructor's after an explicit
    // freeS().
    vt = VT_EMPTY;
    byref = nullptr;
}

void var::setEmpty()
{
    // The text must be freed first, since _init() wipes the only pointer to it.
    freeS();
    _init();
}

var& var::operator=(const char* text)
{
    if (!text) {
        setS(nullptr);
        return *this;
    }
    setS(str(text).getWCStr());
    return *this;
}

var& var::operator=(const var& other)
{
    // Without this test, freeS() below would clear the value before it is copied onto itself.
    if (this == &other)
        return *this;
    if (other.vt == VT_BSTR) {
        setS(other.bstrVal);
        return *this;
    }
    freeS();
    std::memcpy(static_cast<VARIANT*>(this), static_cast<const VARIANT*>(&other), sizeof(VARIANT));
    return *this;
}

int32_t var::getI() const
{
    const var& x = v();
    switch (x.vt & VT_TYPEMASK) {
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return valueOf<int16_t>(x);
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return valueOf<int32_t>(x);
    case VT_I1:
    case VT_UI1:
        return valueOf<uint8_t>(x);
    case VT_I8:
    case VT_UI8:
        // Integers keep their low 32 bits, so 0x100000005 gives 5, whereas a real too large for
        // the type gives the smallest int32_t.
        return static_cast<int32_t>(static_cast<uint32_t>(valueOf<uint64_t>(x)));
    case VT_R4:
        return truncated<int32_t>(valueOf<float>(x));
    case VT_R8:
        return truncated<int32_t>(valueOf<double>(x));
    case VT_BSTR:
        return truncated<int32_t>(calculateText(valueOf<BSTR>(x)));
    case VT_LPSTR:
        return truncated<int32_t>(calculateBytes(valueOf<char*>(x)));
    default:
        return 0;
    }
}

int64_t var::getI64() const
{
    const var& x = v();
    switch (x.vt & VT_TYPEMASK) {
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return valueOf<int16_t>(x);
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return valueOf<int32_t>(x);
    case VT_I1:
    case VT_UI1:
        return valueOf<uint8_t>(x);
    case VT_I8:
    case VT_UI8:
        return valueOf<int64_t>(x);
    case VT_R4:
        return truncated<int64_t>(valueOf<float>(x));
    case VT_R8:
        return truncated<int64_t>(valueOf<double>(x));
    case VT_BSTR:
        // The number passes through a double, so integers beyond 2^53 can lose their last digits.
        return truncated<int64_t>(calculateText(valueOf<BSTR>(x)));
    case VT_LPSTR:
        return truncated<int64_t>(calculateBytes(valueOf<char*>(x)));
    default:
        return 0;
    }
}

double var::getF() const
{
    const var& x = v();
    switch (x.vt & VT_TYPEMASK) {
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return valueOf<int16_t>(x);
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return valueOf<int32_t>(x);
    case VT_I1:
    case VT_UI1:
        return valueOf<uint8_t>(x);
    case VT_I8:
    case VT_UI8:
        return static_cast<double>(valueOf<int64_t>(x));
    case VT_R4:
        return valueOf<float>(x);
    case VT_R8:
        return valueOf<double>(x);
    case VT_BSTR:
        return calculateText(valueOf<BSTR>(x));
    case VT_LPSTR:
        return calculateBytes(valueOf<char*>(x));
    default:
        return 0.0;
    }
}

bool var::getB() const
{
    const var& x = v();
    switch (x.vt & VT_TYPEMASK) {
    case VT_BSTR: {
        const BSTR text = valueOf<BSTR>(x);
        // A null text skips the word list and is judged by its number alone.
        if (text)
            for (const char16_t* word : kTrueWords)
                if (wtext::compareI(text, word) == 0)
                    return true;
        return getI() != 0;
    }
    case VT_BOOL:
        return valueOf<int16_t>(x) != 0;
    // Empty variants, raw pointers and interface pointers also come here and give false, even when
    // the pointer is set, because getF() returns 0.0 for them. NaN differs from 0.0 and gives
    // true.
    default:
        // A value that is no number counts as true.
        return getF() != 0.0;
    }
}

const char16_t* var::getS()
{
    var& x = v();
    switch (x.vt & VT_TYPEMASK) {
    case VT_LPSTR: {
        // The 8-bit text stays where it is; the variant now owns a wide copy.
        const char* bytes = valueOf<char*>(x);
        BSTR text = bytes ? SysAllocString(str(bytes).getWCStr()) : nullptr;
        // Written directly instead of through setS(), as an 8-bit text is not owned and needs no
        // freeing. When this variant is a reference, the variant it refers to is the one changed.
        x.vt = VT_BSTR;
        x.bstrVal = text;
        return text ? text : u"";
    }
    case VT_BSTR: {
        const BSTR text = valueOf<BSTR>(x);
        return text ? text : u"";
    }
    default:
        return u"";
    }
}

IDispatch* var::getD() const
{
    const var& x = v();
    return (x.vt & VT_TYPEMASK) == VT_DISPATCH ? valueOf<IDispatch*>(x) : nullptr;
}

IUnknown* var::getU() const
{
    const var& x = v();
    return (x.vt & VT_TYPEMASK) == VT_UNKNOWN ? valueOf<IUnknown*>(x) : nullptr;
}

void* var::getP() const
{
    const var& x = v();
    return (x.vt & VT_TYPEMASK) == VT_VOID ? x.byref : nullptr;
}

var::operator float() const
{
    return toFloat(getF());
}

var::operator char const*()
{
    // Each thread has its own: a text handed out on one thread is not overwritten by another.
    static thread_local str scratch;
    scratch = getS();
    return scratch.getStr();
}

// Like the other data accessors, this neither converts nor checks the type: unless vt is exactly
// the by-reference type with a non-null pointer, the raw value field is returned. Writing through
// the result leaves vt as it was.
LONG& var::dataI()
{
    var& x = v();
    return x.vt == (VT_BYREF | VT_I4) && x.plVal ? *x.plVal : x.lVal;
}

LONGLONG& var::dataI64()
{
    var& x = v();
    return x.vt == (VT_BYREF | VT_I8) && x.pllVal ? *x.pllVal : x.llVal;
}

double& var::dataF()
{
    var& x = v();
    return x.vt == (VT_BYREF | VT_R8) && x.pdblVal ? *x.pdblVal : x.dblVal;
}

// Storing a new BSTR here does not free the old one, and a variant of type VT_BSTR later frees
// whatever is stored.
BSTR& var::dataS()
{
    var& x = v();
    return x.vt == (VT_BYREF | VT_BSTR) && x.pbstrVal ? *x.pbstrVal : x.bstrVal;
}

VARIANT_BOOL& var::dataB()
{
    var& x = v();
    return x.vt == (VT_BYREF | VT_BOOL) && x.pboolVal ? *x.pboolVal : x.boolVal;
}

IDispatch*& var::dataD()
{
    var& x = v();
    return x.vt == (VT_BYREF | VT_DISPATCH) && x.ppdispVal ? *x.ppdispVal : x.pdispVal;
}

IUnknown*& var::dataU()
{
    var& x = v();
    return x.vt == (VT_BYREF | VT_UNKNOWN) && x.ppunkVal ? *x.ppunkVal : x.punkVal;
}

char*& var::dataC()
{
    var& x = v();
    return x.vt == (VT_BYREF | VT_LPSTR) && x.byref ? *static_cast<char**>(x.byref) : x.pszVal;
}

void*& var::dataP()
{
    var& x = v();
    return x.vt == (VT_BYREF | VT_VOID) && x.byref ? *static_cast<void**>(x.byref) : x.byref;
}

void var::toStr(str& out, bool quoted) const
{
    const var& x = v();
    switch (x.vt & VT_TYPEMASK) {
    case VT_R4:
        out.allocBuffer(64, true);
        out.sprintf(u"%.4f", static_cast<double>(toFloat(getF())));
        internal::cutTrailingZeros(out, 0);
        break;
    case VT_R8:
        out.allocBuffer(512, true);
        // The detour through float shows in the digits: 123456.789 becomes 123456.7890625.
        out.sprintf(u"%.8f", static_cast<double>(toFloat(getF())));
        internal::cutTrailingZeros(out, 0);
        break;
    case VT_BSTR: {
        const BSTR text = valueOf<BSTR>(x);
        if (quoted) {
            out = u"\"";
            out += text;
            out += u"\"";
        } else {
            out = text;
        }
        break;
    }
    case VT_DISPATCH:
        // All the digits of the pointer: it is 64 bits wide on this system.
        out.allocBuffer(64, true);
        // Padded with spaces to at least 8 characters, so 0x1234 is written with four leading
        // spaces.
        out.sprintf(u"%8llx",
                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(getD())));
        break;
    case VT_BOOL:
        out = getB() ? u"TRUE" : u"FALSE";
        break;
    // An empty variant is written as 0, and a 64-bit 5000000000 as 705032704, its low 32 bits.
    default:
        out.allocBuffer(64, true);
        out.sprintf(u"%d", getI());
        break;
    }
}

bool var::operator==(const var& other) const
{
    // Nothing is converted to make the types match: the integer 1 differs from the real 1.0 and
    // from a 64-bit 1.
    if (vt != other.vt)
        return false;
    switch (vt & VT_TYPEMASK) {
    case VT_R4:
    case VT_R8:
        return getF() == other.getF();
    case VT_BSTR: {
        const BSTR a = valueOf<BSTR>(v());
        const BSTR b = valueOf<BSTR>(other.v());
        // A null BSTR equals an empty text.
        return wtext::compare(a ? a : u"", b ? b : u"") == 0;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return valueOf<IUnknown*>(v()) == valueOf<IUnknown*>(other.v());
    case VT_BOOL:
        return getB() == other.getB();
    default:
        return getI() == other.getI();
    }
}

} // namespace vcore
