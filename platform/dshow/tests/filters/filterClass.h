#pragma once

#include "platform/com/classes.h"
#include "platform/dshow/filters.h"

#include <functional>

namespace vtest {

// A class of the COM class registry whose objects are test filters, for the life of the object.
// Register it from a thread that joined an apartment.
class FilterClass {
public:
    // Makes a new filter with one reference for the caller.
    using Factory = std::function<IBaseFilter*()>;

    FilterClass(const CLSID& clsid, Factory factory);
    ~FilterClass();
    FilterClass(const FilterClass&) = delete;
    FilterClass& operator=(const FilterClass&) = delete;

    bool registered() const { return cookie_ != 0; }

private:
    DWORD cookie_ = 0;
};

} // namespace vtest
