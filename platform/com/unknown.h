#pragma once

#include "platform/com/guid.h"

// The root interface of every COM object. Objects count their references and free themselves
// when the count reaches 0.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

extern PLATFORM_API const IID IID_IUnknown;

namespace platform {

// The identifier of interface T, for code that asks for an interface by its type. Each
// interface header specialises it beside the interface.
template <typename T>
struct InterfaceId;

template <>
struct InterfaceId<IUnknown> {
    static const IID& value() { return IID_IUnknown; }
};

} // namespace platform

// Declares the identifier IID_T of interface T and its InterfaceId specialisation, at file scope
// after T's declaration; one definition of IID_T lives in the area's identifier table.
#define PLATFORM_INTERFACE_ID(T)                        \
    extern PLATFORM_API const IID IID_##T;              \
    namespace platform {                                \
    template <>                                         \
    struct InterfaceId<T> {                             \
        static const IID& value() { return IID_##T; }   \
    };                                                  \
    }
