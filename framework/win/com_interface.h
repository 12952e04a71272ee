#pragma once

#include "framework/core/export.h"
#include "platform/com/unknown.h"

namespace vwin {

// The holder of one IUnknown pointer, made by class identifier or by its text; the base of the
// filter holder. Making one joins the calling thread to the multithreaded apartment, which it
// never leaves; a failed creation joins again and tries once more.
//
// The holder owns one reference. A copy takes a reference of its own, and assignment releases
// the pointer it replaces, so a holder and its copy never release one reference twice.
class V_EXPORT com_interface {
public:
    com_interface();
    com_interface(const com_interface& other);
    com_interface& operator=(const com_interface& other);
    virtual ~com_interface();

    // An in-process object of the class; true when one was obtained.
    virtual bool create(const GUID& clsid);
    // The class named by its braced identifier or its program identifier.
    virtual bool createS(const char16_t* text);
    // One Release; empty afterwards.
    virtual void close();
    // Releases until the object reports no references left: forced destruction, for objects
    // that others forgot to release.
    virtual void destroy();

    IUnknown* unknown() const { return _unknown; }
    IUnknown* operator->() const { return _unknown; }

protected:
    IUnknown* _unknown = nullptr;
};

} // namespace vwin
