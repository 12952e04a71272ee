#pragma once

#include "platform/com/apartment.h"
#include "platform/com/classes.h"
#include "platform/com/unknown.h"

namespace vwin {

// The holder of one interface pointer of type T, with the interface identifier it asks for and
// the class it makes. T's identifier is the default; the drop target's data object and the
// automation client derive from it.
//
// The holder owns one reference. A copy takes a reference of its own, and assignment releases
// the pointer it replaces, so a holder and its copy never release one reference twice.
template <typename T>
class com_ {
public:
    com_() : _iid(platform::InterfaceId<T>::value()) {}
    explicit com_(const GUID& iid) : _iid(iid) {}
    com_(const GUID& clsid, const GUID& iid) : _iid(iid), _clsid(clsid) {}
    // Asks `object` (when given) for T; the holder owns what it answers.
    explicit com_(IUnknown* object) : _iid(platform::InterfaceId<T>::value())
    {
        if (object)
            object->QueryInterface(_iid, reinterpret_cast<void**>(&_p));
    }
    com_(const com_& other) : _p(other._p), _iid(other._iid), _clsid(other._clsid)
    {
        if (_p)
            _p->AddRef();
    }
    com_& operator=(const com_& other)
    {
        // Referenced first: the new pointer may be the one released.
        if (other._p)
            other._p->AddRef();
        if (_p)
            _p->Release();
        _p = other._p;
        _iid = other._iid;
        _clsid = other._clsid;
        return *this;
    }
    virtual ~com_()
    {
        if (_p)
            _p->Release();
    }

    // An object of the class in any context, asked for the interface. A thread outside every
    // apartment joins the multithreaded one and tries once more.
    bool create()
    {
        close();
        HRESULT hr = CoCreateInstance(_clsid, nullptr, CLSCTX_ALL, _iid, reinterpret_cast<void**>(&_p));
        if (hr == CO_E_NOTINITIALIZED) {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            hr = CoCreateInstance(_clsid, nullptr, CLSCTX_ALL, _iid, reinterpret_cast<void**>(&_p));
        }
        if (FAILED(hr))
            _p = nullptr;
        return _p != nullptr;
    }
    bool create(const GUID& clsid)
    {
        _clsid = clsid;
        return create();
    }
    // The same on the named server; null is this machine.
    bool create(const char16_t* server)
    {
        close();
        COSERVERINFO info{0, const_cast<LPWSTR>(server), nullptr, 0};
        MULTI_QI query{&_iid, nullptr, E_FAIL};
        HRESULT hr = CoCreateInstanceEx(_clsid, nullptr, CLSCTX_ALL, &info, 1, &query);
        if (hr == CO_E_NOTINITIALIZED) {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            query = MULTI_QI{&_iid, nullptr, E_FAIL};
            CoCreateInstanceEx(_clsid, nullptr, CLSCTX_ALL, &info, 1, &query);
        }
        if (query.hr == S_OK)
            _p = reinterpret_cast<T*>(query.pItf);
        else if (query.pItf)
            query.pItf->Release();
        return _p != nullptr;
    }
    // Asks `object` for the interface, in place of what the holder had. Null changes nothing.
    bool ref(IUnknown* object)
    {
        if (!object)
            return false;
        close();
        if (FAILED(object->QueryInterface(_iid, reinterpret_cast<void**>(&_p))))
            _p = nullptr;
        return _p != nullptr;
    }
    // Takes over the caller's reference to `object`, asking nothing.
    bool attach(IUnknown* object)
    {
        close();
        _p = reinterpret_cast<T*>(object);
        return _p != nullptr;
    }
    // Hands the holder's reference to the caller.
    T* detach()
    {
        T* p = _p;
        _p = nullptr;
        return p;
    }
    virtual void close()
    {
        if (_p)
            _p->Release();
        _p = nullptr;
    }

    bool initialized() const { return _p != nullptr; }
    operator T*() const { return _p; }
    T* operator->() const { return _p; }
    // The pointer's address, for a platform call to store an interface into: the holder then
    // owns what was stored. Give an empty holder, or its reference is lost.
    operator T**() { return &_p; }
    operator void**() { return reinterpret_cast<void**>(&_p); }

    const GUID& iid() const { return _iid; }
    const GUID& clsid() const { return _clsid; }

protected:
    T* _p = nullptr;
    GUID _iid;
    GUID _clsid = GUID_NULL;
};

} // namespace vwin
