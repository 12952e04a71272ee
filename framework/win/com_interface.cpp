#include "framework/win/com_interface.h"

#include "platform/com/apartment.h"
#include "platform/com/classes.h"

namespace vwin {

namespace {

// The holders' apartment. A thread already in another apartment is refused and stays there,
// which the holders accept: every object here serves any apartment.
void joinApartment()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

} // namespace

com_interface::com_interface()
{
    joinApartment();
}

com_interface::com_interface(const com_interface& other) : _unknown(other._unknown)
{
    if (_unknown)
        _unknown->AddRef();
}

com_interface& com_interface::operator=(const com_interface& other)
{
    // Referenced first: the new pointer may be the one released.
    if (other._unknown)
        other._unknown->AddRef();
    if (_unknown)
        _unknown->Release();
    _unknown = other._unknown;
    return *this;
}

com_interface::~com_interface()
{
    if (_unknown)
        _unknown->Release();
}

bool com_interface::create(const GUID& clsid)
{
    close();
    void* object = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object))) {
        joinApartment();
        object = nullptr;
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
    }
    _unknown = static_cast<IUnknown*>(object);
    return _unknown != nullptr;
}

bool com_interface::createS(const char16_t* text)
{
    GUID clsid = GUID_NULL;
    if (FAILED(CLSIDFromString(text, &clsid))) {
        // A program identifier needs the runtime, which this thread may not have joined yet.
        joinApartment();
        if (FAILED(CLSIDFromString(text, &clsid)))
            return false;
    }
    return create(clsid);
}

void com_interface::close()
{
    if (_unknown)
        _unknown->Release();
    _unknown = nullptr;
}

void com_interface::destroy()
{
    if (_unknown)
        while (_unknown->Release() > 0) {
        }
    _unknown = nullptr;
}

} // namespace vwin
