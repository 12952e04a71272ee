#pragma once

#include "framework/core/export.h"

#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace vcore {

// One argument of a named signal, as the emitter gave it: an integer (also booleans and
// enumerations), a real or a pointer that remembers the type it points to. Slots read their
// parameters from these in order; a parameter beyond the emitted ones reads as zero.
//
// A pointer reaches a slot only as a pointer to the same type (const aside) or as void*: any
// other pointer parameter reads as null, because the address of one class is not the address
// of another in the same object.
struct V_EXPORT signalArg {
    enum class kind : uint8_t { integer, real, pointer };

    kind k = kind::integer;
    union {
        int64_t i;
        double f;
        const void* p;
    };
    const std::type_info* type = nullptr; // what a pointer points to; null for void*

    signalArg() : i(0) {}

    template <typename T>
    static signalArg of(T v)
    {
        static_assert(std::is_scalar_v<T>,
                      "signal arguments are numbers, enumerations or pointers: pass objects by address");
        signalArg a;
        if constexpr (std::is_null_pointer_v<T>) {
            a.k = kind::pointer;
            a.p = nullptr;
        } else if constexpr (std::is_pointer_v<T>) {
            using pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
            a.k = kind::pointer;
            if constexpr (std::is_function_v<pointee>)
                a.p = reinterpret_cast<const void*>(v);
            else
                a.p = static_cast<const void*>(v);
            if constexpr (!std::is_void_v<pointee>)
                a.type = &typeid(pointee);
        } else if constexpr (std::is_floating_point_v<T>) {
            a.k = kind::real;
            a.f = static_cast<double>(v);
        } else if constexpr (std::is_enum_v<T>) {
            a.i = static_cast<int64_t>(static_cast<std::underlying_type_t<T>>(v));
        } else if constexpr (std::is_integral_v<T>) {
            a.i = static_cast<int64_t>(v);
        } else {
            static_assert(std::is_scalar_v<T> && !std::is_member_pointer_v<T>,
                          "member pointers cannot be signal arguments");
        }
        return a;
    }

    // Parameter `index` of type P from `n` arguments.
    template <typename P>
    static P read(const signalArg* args, size_t n, size_t index)
    {
        static_assert(std::is_scalar_v<P> && !std::is_member_pointer_v<P>,
                      "slot parameters are numbers, enumerations or pointers");
        if (!args || index >= n)
            return P{};
        const signalArg& a = args[index];
        if constexpr (std::is_pointer_v<P>) {
            using pointee = std::remove_cv_t<std::remove_pointer_t<P>>;
            if (a.k != kind::pointer || !a.p)
                return nullptr;
            if constexpr (std::is_function_v<pointee>) {
                if (!a.type || *a.type != typeid(pointee))
                    return nullptr;
                return reinterpret_cast<P>(const_cast<void*>(a.p));
            } else {
                if (!std::is_void_v<pointee> && a.type && *a.type != typeid(pointee)) {
                    mismatch(a.type->name(), typeid(pointee).name());
                    return nullptr;
                }
                if (!std::is_void_v<pointee> && !a.type) {
                    mismatch("void", typeid(pointee).name());
                    return nullptr;
                }
                return static_cast<P>(const_cast<void*>(a.p));
            }
        } else if constexpr (std::is_null_pointer_v<P>) {
            return nullptr;
        } else if constexpr (std::is_enum_v<P>) {
            return static_cast<P>(read<std::underlying_type_t<P>>(args, n, index));
        } else {
            switch (a.k) {
            case kind::integer:
                return static_cast<P>(a.i);
            case kind::real:
                if constexpr (std::is_same_v<P, bool>)
                    return a.f != 0;
                else
                    return static_cast<P>(a.f);
            case kind::pointer:
                if constexpr (std::is_same_v<P, bool>)
                    return a.p != nullptr;
                else if constexpr (std::is_integral_v<P>)
                    return static_cast<P>(reinterpret_cast<intptr_t>(a.p));
                else
                    return P{};
            }
            return P{};
        }
    }

private:
    // A pointer of one type met a slot that takes another: logged once per pair of types.
    static void mismatch(const char* emitted, const char* wanted);
};

} // namespace vcore
