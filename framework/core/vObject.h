#pragma once

#include "framework/core/export.h"
#include "framework/core/mutex.h"
#include "framework/core/signalArg.h"
#include "framework/core/str.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vcore {

namespace internal {
class slotGate;
}

// How a slot of one signature is called with emitted arguments.
class V_EXPORT slotBase {
public:
    virtual ~slotBase() = default;
    // `object` is the slot's this (null for a free function).
    virtual void call(void* object, const signalArg* args, size_t n) const = 0;
    virtual bool same(const slotBase& other) const = 0;
    // A member function (false: a free function).
    virtual bool member() const = 0;
    // The slot's this for an object of a class the slot knows nothing of: `raise` throws the
    // object as a pointer to its own class, and the slot's class catches it as a pointer to
    // itself, so the language adjusts the address as a derived-to-base conversion does. Null when
    // the object's class is not the slot's nor derived from it, and for a free function.
    virtual void* thisOf(void (*raise)(void*), void* object) const = 0;
};

namespace slots {

template <typename F>
struct traits;

#define V_SLOT_TRAITS(QUALIFIERS)                                                                  \
    template <class C, class R, class... P>                                                        \
    struct traits<R (C::*)(P...) QUALIFIERS> {                                                     \
        using object = C;                                                                          \
        static constexpr bool member = true;                                                       \
        template <size_t... I>                                                                     \
        static void call(R (C::*f)(P...) QUALIFIERS, void* self, const signalArg* a, size_t n,     \
                         std::index_sequence<I...>)                                                \
        {                                                                                          \
            (void)a;                                                                               \
            (void)n;                                                                               \
            (static_cast<C*>(self)->*f)(signalArg::read<std::decay_t<P>>(a, n, I)...);             \
        }                                                                                          \
        static constexpr size_t arity = sizeof...(P);                                              \
    };
V_SLOT_TRAITS()
V_SLOT_TRAITS(const)
V_SLOT_TRAITS(noexcept)
V_SLOT_TRAITS(const noexcept)
#undef V_SLOT_TRAITS

#define V_FUNC_TRAITS(QUALIFIERS)                                                                  \
    template <class R, class... P>                                                                 \
    struct traits<R (*)(P...) QUALIFIERS> {                                                        \
        static constexpr bool member = false;                                                      \
        template <size_t... I>                                                                     \
        static void call(R (*f)(P...) QUALIFIERS, void*, const signalArg* a, size_t n,             \
                         std::index_sequence<I...>)                                                \
        {                                                                                          \
            (void)a;                                                                               \
            (void)n;                                                                               \
            f(signalArg::read<std::decay_t<P>>(a, n, I)...);                                       \
        }                                                                                          \
        static constexpr size_t arity = sizeof...(P);                                              \
    };
V_FUNC_TRAITS()
V_FUNC_TRAITS(noexcept)
#undef V_FUNC_TRAITS

template <typename F>
class typed : public slotBase {
public:
    explicit typed(F f) : _f(f) {}
    void call(void* object, const signalArg* args, size_t n) const override
    {
        traits<F>::call(_f, object, args, n, std::make_index_sequence<traits<F>::arity>());
    }
    bool same(const slotBase& other) const override
    {
        const auto* o = dynamic_cast<const typed*>(&other);
        return o && o->_f == _f;
    }
    bool member() const override { return traits<F>::member; }
    void* thisOf(void (*raise)(void*), void* object) const override
    {
        if constexpr (traits<F>::member) {
            using owner = typename traits<F>::object;
            try {
                raise(object);
            } catch (owner* self) {
                return self;
            } catch (...) {
            }
        }
        (void)raise;
        (void)object;
        return nullptr;
    }

private:
    F _f;
};

// The untyped addresses of slots (getSLOT): one stored slot per distinct slot, kept for the
// life of the process, so one slot always has one address.
V_EXPORT void* intern(std::shared_ptr<const slotBase> slot);
// The slot stored at `address`; null for an address that getSLOT never gave.
V_EXPORT std::shared_ptr<const slotBase> interned(const void* address);

} // namespace slots

// The base of every object that emits named signals ("onData", "clicked", ...). Receivers
// connect their member functions to a name on the sender; emitSignal calls every slot connected
// to that name at once, on the emitting thread, with typed arguments.
//
// Emission works on a snapshot of the links taken when it starts, so connecting or
// disconnecting during an emission (also from the slot itself) never skips or repeats a link.
// A slot never starts after its link was disconnected or after its receiver closed its slots:
// both wait for calls in progress on other threads. The destructor closes the slots, but only
// after the derived parts are gone, so a receiver whose slots may run on another thread calls
// closeSlots() first thing in its own destructor.
class V_EXPORT vObject {
public:
    // One connection, owned by the sender's list.
    class V_EXPORT vObjectLink {
    public:
        vObjectLink(const char16_t* name, void* object, void* self, const vObject* receiver,
                    std::shared_ptr<const slotBase> function);
        vObjectLink(const vObjectLink&) = delete;
        vObjectLink& operator=(const vObjectLink&) = delete;
        ~vObjectLink();

        str name;                                   // compared case-sensitively
        void* object;                               // as the connecting side gave it
        void* self;                                 // the slot's this, or null
        const vObject* receiver;                    // borrowed; only its sender field is set
        std::shared_ptr<const slotBase> function;
        std::unique_ptr<internal::slotGate> gate;   // closed when the link is removed
        std::shared_ptr<internal::slotGate> life;   // the receiver's; closed when it is destroyed
    };
    using vObjectLinks = std::vector<std::shared_ptr<vObjectLink>>;

    vObject();
    // A copy starts without links, and assigning leaves the links alone: a link belongs to the
    // object that was connected.
    vObject(const vObject&);
    vObject& operator=(const vObject&) { return *this; }
    virtual ~vObject();

    // Connects member function `slot` of `object` to `name`. A link with the same name, function
    // and object already there (whatever its receiver) is kept and the answer is true.
    // `receiver`, when given, is the receiving object's vObject: it learns its sender and its
    // destruction ends the link.
    template <typename C, typename F>
    bool connect(const char16_t* name, C* object, const vObject* receiver, F slot)
    {
        return _connect(name, object, receiver, _member(object, slot), true);
    }
    // The same without looking for a duplicate.
    template <typename C, typename F>
    bool connectSignal(const char16_t* name, C* object, const vObject* receiver, F slot)
    {
        return _connect(name, object, receiver, _member(object, slot), false);
    }
    // The same with the untyped address of a slot (getSLOT). The slot is called with `object` as
    // its this: an object of the slot's class or of a class derived from it, or, given as void*,
    // taken as the slot's this as it is. False for an address getSLOT never gave, for a free
    // function, and for an object the slot cannot be called on.
    template <typename C>
    bool connect(const char16_t* name, C* object, const vObject* receiver, void* slot)
    {
        return _connectUntyped(name, object, receiver, slot, true);
    }
    template <typename C>
    bool connectSignal(const char16_t* name, C* object, const vObject* receiver, void* slot)
    {
        return _connectUntyped(name, object, receiver, slot, false);
    }
    // A free function given by its untyped address (getSLOT).
    bool connectFunc(const char16_t* name, void* function);
    // A free function, without looking for a duplicate.
    template <typename F>
    bool connectFunc(const char16_t* name, F function)
    {
        static_assert(!slots::traits<F>::member, "connectFunc takes a free function");
        if (!function)
            return false;
        return _add(name, nullptr, nullptr, nullptr, std::make_shared<slots::typed<F>>(function), false);
    }

    // Removes every link; the links whose object is `object`; the links to `receiver`.
    void disconnect();
    void disconnect(const void* object);
    void disconnect(const vObject& receiver);

    // Calls every slot connected to `name`; answers how many were called.
    template <typename... A>
    int emitSignal(const char16_t* name, A... args)
    {
        const signalArg packed[sizeof...(A) + 1] = {signalArg::of(args)...};
        return _emit(name, packed, sizeof...(A));
    }

    // As a receiver: no slot of a link naming this object starts from now on, and calls in
    // progress on other threads have ended when it returns. Final.
    void closeSlots();

    // The object whose emission through a link naming this receiver came last.
    vObject* sender() const { return _sender.load(); }

    void objLock() { _lock.lock(); }
    void objUnlock() { _lock.unlock(); }

    // Calls `function` as a member of `object` with `n` arguments from `args`; nothing when
    // either is null.
    template <typename C, typename F>
    static void callFunc(C* object, const signalArg* args, size_t n, F function)
    {
        if (!args || !function)
            return;
        slots::typed<F>(function).call(_self(object, function), args, n);
    }
    // The same with the untyped address of a slot (getSLOT); nothing for an address getSLOT
    // never gave or an object the slot cannot be called on.
    template <typename C>
    static void callFunc(C* object, const signalArg* args, size_t n, void* function)
    {
        if (!args || !function)
            return;
        const std::shared_ptr<const slotBase> slot = slots::interned(function);
        if (!slot)
            return;
        void* self = slot->member() ? _untypedSelf(*slot, object) : nullptr;
        if (slot->member() && !self)
            return;
        slot->call(self, args, n);
    }

    // The number of links held, for inspection.
    size_t linkCount();
    // Whether a link of that name is held.
    bool hasLinks(const char16_t* name);

private:
    template <typename C, typename F>
    static void* _self(C* object, F)
    {
        using owner = typename slots::traits<F>::object;
        static_assert(std::is_base_of_v<owner, C>, "the slot must be a member of the object's class");
        return static_cast<owner*>(object);
    }
    template <typename C, typename F>
    static std::pair<void*, std::shared_ptr<const slotBase>> _member(C* object, F slot)
    {
        static_assert(slots::traits<F>::member, "connect takes a member function of the object");
        if (!object || !slot)
            return {nullptr, nullptr};
        return {_self(object, slot), std::make_shared<slots::typed<F>>(slot)};
    }
    template <typename C>
    static void _raise(void* object)
    {
        throw static_cast<std::remove_cv_t<C>*>(object);
    }
    // The slot's this for `object`; an untyped object is taken as it is.
    template <typename C>
    static void* _untypedSelf(const slotBase& slot, C* object)
    {
        void* raw = const_cast<void*>(static_cast<const void*>(object));
        if (!object)
            return nullptr;
        if constexpr (std::is_void_v<C>)
            return raw;
        else
            return slot.thisOf(&_raise<C>, raw);
    }
    template <typename C>
    bool _connectUntyped(const char16_t* name, C* object, const vObject* receiver, void* address, bool unique)
    {
        std::shared_ptr<const slotBase> slot = slots::interned(address);
        if (!slot || !slot->member())
            return false;
        void* self = _untypedSelf(*slot, object);
        if (!self)
            return false;
        return _add(name, const_cast<void*>(static_cast<const void*>(object)), self, receiver, std::move(slot), unique);
    }
    template <typename C>
    bool _connect(const char16_t* name, C* object, const vObject* receiver,
                  std::pair<void*, std::shared_ptr<const slotBase>> member, bool unique)
    {
        if (!member.second)
            return false;
        return _add(name, const_cast<void*>(static_cast<const void*>(object)), member.first, receiver,
                    std::move(member.second), unique);
    }

    bool _add(const char16_t* name, void* object, void* self, const vObject* receiver,
              std::shared_ptr<const slotBase> function, bool unique);
    // Takes the links matching `match` out of the list and waits for their calls to end.
    template <typename M>
    void _removeIf(M match);
    int _emit(const char16_t* name, const signalArg* args, size_t n);

    mutex2 _lock;                                   // guards _links, never held while a slot runs
    vObjectLinks _links;
    mutable std::atomic<vObject*> _sender{nullptr};
    std::shared_ptr<internal::slotGate> _life;
};

// Stores the untyped address of `slot` (a member function or a free function) into `*out`, when
// `out` is given, and answers it; null for a null slot. The same slot always gives the same
// address, which connect, connectSignal, connectFunc and callFunc take like the slot itself.
template <typename F>
void* getSLOT(void** out, F slot)
{
    static_assert(std::is_member_function_pointer_v<F> || std::is_pointer_v<F>,
                  "getSLOT takes a member function or a free function");
    void* address = slot ? slots::intern(std::make_shared<slots::typed<F>>(slot)) : nullptr;
    if (out)
        *out = address;
    return address;
}

} // namespace vcore
