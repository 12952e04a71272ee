#pragma once

#include "framework/core/alist.h"
#include "framework/core/export.h"
#include "framework/core/str.h"

#include <cstdint>

namespace vwin {

// One directory entry of a listing: its name (the string), size, last write time, attributes
// and the full path it was found under.
class V_EXPORT fileitem : public vcore::str {
public:
    fileitem(const char16_t* name, uint64_t size, uint64_t writeTime, uint32_t attributes, const char16_t* fullPath)
        : vcore::str(name), sizeLow(static_cast<uint32_t>(size)), sizeHigh(static_cast<uint32_t>(size >> 32)),
          writeTimeLow(static_cast<uint32_t>(writeTime)), writeTimeHigh(static_cast<uint32_t>(writeTime >> 32)),
          attributes(attributes), fullPath(fullPath)
    {
    }

    uint64_t size() const { return static_cast<uint64_t>(sizeHigh) << 32 | sizeLow; }
    // 100 ns steps since 1601, UTC, as the file system keeps them.
    uint64_t writeTime() const { return static_cast<uint64_t>(writeTimeHigh) << 32 | writeTimeLow; }

    uint32_t sizeLow;
    uint32_t sizeHigh;
    uint32_t writeTimeLow;
    uint32_t writeTimeHigh;
    uint32_t attributes;
    // The normalised directory followed by the name.
    vcore::str fullPath;
};

// The entries of a listing; it owns them.
class V_EXPORT filelist : public vcore::alist<fileitem> {
public:
    filelist() : vcore::alist<fileitem>(1024, true) {}
};

} // namespace vwin
