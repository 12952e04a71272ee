#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "platform/com/oleauto.h"

#include <cstdint>

namespace vcore {

// The value of any type: the platform's VARIANT itself, with typed tests, setters and converting
// getters, so that a setting read as text serves as a number, a flag or a text as needed.
//
// A variant of type VT_BSTR owns its text: setting, assigning, emptying or destroying frees it,
// copying duplicates it. Interface pointers, raw pointers, arrays and by-reference values are
// held without reference counting and never released. A variant of type exactly
// VT_BYREF | VT_VARIANT is read and tested through the variant it refers to.
//
// Integers of this system: `int` (the platform's 32-bit long) is a 32-bit value (VT_I4);
// `long` and `long long` are 64 bits here and give 64-bit values (VT_I8).
class V_EXPORT var : public VARIANT {
public:
    var() { _init(); }
    var(int i) { _init(); setI(i); }
    var(long& i) { _init(); setI64(i); }
    var(long long& i) { _init(); setI64(i); }
    var(bool& b) { _init(); setB(b); }
    var(double f) { _init(); setF(f); }
    // Not reference-counted.
    var(IDispatch* d) { _init(); setD(d); }
    var(IUnknown* u) { _init(); setU(u); }
    var(void* p) { _init(); setP(p); }
    var(SAFEARRAY* a) { _init(); setArray(a); }
    var(const char16_t* text) { _init(); setS(text); }
    // A copy; texts are duplicated. A null pointer gives the integer 0.
    var(const VARIANT& other);
    var(const VARIANT* other);
    var(const var& other) : var(static_cast<const VARIANT&>(other)) {}
    ~var() { freeS(); }

    // The variant in effect: the referred one for VT_BYREF | VT_VARIANT.
    var& v();
    const var& v() const;
    // The pointer held in the value field.
    void* ref() const { return byref; }

    // Tests, on the type of the variant in effect with the flag bits masked off.
    bool isEmpty() const { return type() == VT_EMPTY; }
    bool isI() const;
    bool isI64() const { return type() == VT_I8 || type() == VT_UI8; }
    bool isF() const { return type() == VT_R4 || type() == VT_R8; }
    bool isS() const { return type() == VT_BSTR; }
    bool isC() const { return type() == VT_LPSTR; }
    bool isD() const { return type() == VT_DISPATCH; }
    bool isU() const { return type() == VT_UNKNOWN || type() == VT_DISPATCH; }
    bool isB() const { return type() == VT_BOOL; }
    bool isP() const { return type() == VT_VOID; }

    // Setters free an owned text first.
    void setI(int32_t i);
    void setI64(int64_t i);
    void setF(double f);
    // A copy of `text`; a null text stores a null BSTR.
    void setS(const char16_t* text);
    void setB(bool b);
    void setD(IDispatch* d);
    void setU(IUnknown* u);
    void setP(void* p);
    // Type VT_SAFEARRAY; what the variant held is not freed.
    void setArray(SAFEARRAY* a);
    // Frees an owned text and clears the type and value pointer.
    void freeS();
    // Frees an owned text and clears all 16 bytes.
    void setEmpty();

    var& operator=(int i) { setI(i); return *this; }
    var& operator=(unsigned i) { setI(static_cast<int32_t>(i)); return *this; }
    var& operator=(short i) { setI(i); return *this; }
    var& operator=(unsigned short i) { setI(i); return *this; }
    var& operator=(char i) { setI(i); return *this; }
    var& operator=(unsigned char i) { setI(i); return *this; }
    var& operator=(long i) { setI64(i); return *this; }
    var& operator=(unsigned long i) { setI64(static_cast<int64_t>(i)); return *this; }
    var& operator=(long long i) { setI64(i); return *this; }
    var& operator=(unsigned long long i) { setI64(static_cast<int64_t>(i)); return *this; }
    var& operator=(double f) { setF(f); return *this; }
    var& operator=(float f) { setF(f); return *this; }
    var& operator=(bool b) { setB(b); return *this; }
    var& operator=(void* p) { setP(p); return *this; }
    var& operator=(IDispatch* d) { setD(d); return *this; }
    var& operator=(IUnknown* u) { setU(u); return *this; }
    var& operator=(SAFEARRAY* a) { setArray(a); return *this; }
    var& operator=(SAFEARRAY& a) { setArray(&a); return *this; }
    var& operator=(char16_t* text) { setS(text); return *this; }
    var& operator=(const char16_t* text) { setS(text); return *this; }
    // Each byte becomes the character of its value.
    var& operator=(const char* text);
    var& operator=(const str& text) { setS(text.getWCStr()); return *this; }
    var& operator=(const var& other);

    // Converting getters. Texts are read through str::calculate, so "2,5" is 2.5 and "0x1F" 31.
    int32_t getI() const;
    int64_t getI64() const;
    double getF() const;
    // "TRUE", "WAHR", "ON", "JA", "YES", "AN" in any case, or a text whose number is not 0.
    bool getB() const;
    // The text; the empty text for any other type. An 8-bit text (VT_LPSTR) becomes a VT_BSTR
    // in place first.
    const char16_t* getS();
    IDispatch* getD() const;
    IUnknown* getU() const;
    void* getP() const;
    SAFEARRAY* getArray() const { return parray; }

    operator char() const { return static_cast<char>(getI()); }
    operator unsigned char() const { return static_cast<unsigned char>(getI()); }
    operator short() const { return static_cast<short>(getI()); }
    operator unsigned short() const { return static_cast<unsigned short>(getI()); }
    operator int() const { return getI(); }
    operator unsigned() const { return static_cast<unsigned>(getI()); }
    operator long() const { return getI64(); }
    operator unsigned long() const { return static_cast<unsigned long>(getI64()); }
    operator long long() const { return getI64(); }
    operator unsigned long long() const { return static_cast<unsigned long long>(getI64()); }
    operator double() const { return getF(); }
    operator float() const;
    operator bool() const { return getB(); }
    operator void*() const { return getP(); }
    operator IDispatch*() const { return getD(); }
    operator IUnknown*() const { return getU(); }
    operator SAFEARRAY*() const { return getArray(); }
    operator char16_t*() { return const_cast<char16_t*>(getS()); }
    operator const char16_t*() { return getS(); }
    operator str() { return str(getS()); }
    // The 8-bit form of getS() in a scratch string of the calling thread, valid until the next
    // such conversion on that thread.
    operator char const*();

    // The value in place, or the referenced value when the variant holds that type by reference.
    LONG& dataI();
    LONGLONG& dataI64();
    double& dataF();
    BSTR& dataS();
    VARIANT_BOOL& dataB();
    IDispatch*& dataD();
    IUnknown*& dataU();
    char*& dataC();
    void*& dataP();

    // Reals through a 32-bit float as "%.4f" (VT_R4) or "%.8f" (VT_R8) with trailing zeros cut:
    // stored settings files rely on that form. Texts as they are (in double quotes when asked),
    // booleans as "TRUE" or "FALSE", everything else as getI() in decimal.
    void toStr(str& out, bool quoted) const;

    // Equal types (every bit of vt) and equal values.
    bool operator==(const var& other) const;
    bool operator!=(const var& other) const { return !(*this == other); }

private:
    void _init();
    VARTYPE type() const { return v().vt & VT_TYPEMASK; }
};
static_assert(sizeof(var) == sizeof(VARIANT), "a var is a VARIANT");

// Typed constructors.
class V_EXPORT varB : public var {
public:
    varB(bool b = false) { setB(b); }
    using var::operator=;
};

class V_EXPORT varI : public var {
public:
    varI(int32_t i = 0) { setI(i); }
    using var::operator=;
};

class V_EXPORT varI64 : public var {
public:
    varI64(int64_t i = 0) { setI64(i); }
    using var::operator=;
};

class V_EXPORT varS : public var {
public:
    varS(const char16_t* text = nullptr) { setS(text); }
    using var::operator=;
};

class V_EXPORT varF : public var {
public:
    varF(double f = 0) { setF(f); }
    using var::operator=;
};

class V_EXPORT varU : public var {
public:
    varU(IUnknown* u = nullptr) { setU(u); }
    using var::operator=;
};

class V_EXPORT varP : public var {
public:
    varP(void* p = nullptr) { setP(p); }
    using var::operator=;
};

} // namespace vcore
