#pragma once

#include "framework/core/export.h"
#include "framework/win/com_interface.h"
#include "platform/dshow/filters.h"

namespace vcore {
class str;
}

namespace vwin {

// The holder of one DirectShow filter: the filter pointer, and a flag for a filter it merely
// borrows (which it never releases). A filter it created or took with `ref` is held twice:
// through the object pointer of com_interface and through the filter pointer.
//
// Pins are found by name or by number; directions are a mask: 1 input, 2 output, 3 both.
class V_EXPORT com_filter : public com_interface {
public:
    com_filter();
    // Holds `filter` borrowed: the caller keeps it alive and it is never released here.
    com_filter(IBaseFilter* filter);
    // A copy refers to the same filter and takes references of its own, unless borrowed.
    com_filter(const com_filter& other);
    com_filter& operator=(const com_filter& other);
    ~com_filter() override;

    // Creates an in-process object of the class (one retry after joining the apartment again)
    // and asks it for IBaseFilter; no longer borrowed. True when the filter is set.
    bool create(const GUID& clsid) override;
    // Releases the object pointer, and the filter unless borrowed; the borrowed flag stays.
    void close() override;
    // Releases the object pointer once and (unless borrowed) the filter until it reports no
    // references left.
    void destroy() override;
    // Asks `object` for IBaseFilter and IUnknown in place of what was held; no longer borrowed.
    // False for null.
    virtual bool ref(IUnknown* object);
    // Forgets both pointers without releasing them.
    virtual void clear();
    // The first pin that matches (see com_filter.cpp), with a reference for the caller; null
    // when none does.
    virtual IPin* findPin(const char16_t* name, int directions);
    // The filter's name in its graph against `name` (null counts as empty), unit by unit:
    // -1 when `name` sorts first, 0 when equal, 1 when after; -1 without a filter.
    virtual int compareName(const char16_t* name);
    // False without a filter or when it cannot tell its name.
    virtual bool getName(vcore::str& out);
    // Calls Disconnect on every pin: this side of each connection only.
    virtual void disconnectPins();

    bool operator==(const char16_t* name) { return compareName(name) == 0; }
    bool operator!=(const char16_t* name) { return compareName(name) != 0; }

    // The filter's property frame; true when the frame call succeeded.
    bool showProperties(const char16_t* caption, int x, int y, HWND owner);

    bool initialized() const { return _filter != nullptr; }
    bool borrowed() const { return _borrowed; }
    operator IBaseFilter*() const { return _filter; }
    IBaseFilter* operator->() const { return _filter; }
    // The filter pointer's address, for a platform call that stores a filter with a reference:
    // the holder then owns it (no longer borrowed). Give an empty holder, or its reference is
    // lost.
    operator IBaseFilter**();
    operator void**();

protected:
    IBaseFilter* _filter = nullptr;
    bool _borrowed = false;
};

} // namespace vwin
