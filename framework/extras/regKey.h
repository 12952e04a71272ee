#pragma once

#include "framework/core/export.h"
#include "platform/sys/registry.h"

#include <cstdint>

namespace vcore {
class str;
}

namespace vwin {

// One text value, "connection", in a registry key named by a path. The key keeps the chain of
// keys it opened from a predefined root down to itself and closes them all at once. The object
// lives for one read or write; its handles are neither shared nor duplicated.
class V_EXPORT regKey {
public:
    // The root and at most 39 keys below it.
    static constexpr uint32_t maxHandles = 40;

    // Count 0 below HKEY_CURRENT_USER.
    regKey();
    regKey(const regKey&) = delete;
    regKey& operator=(const regKey&) = delete;
    ~regKey();

    // Opens the path's keys ("\" or "/" between them) below the key reached so far, creating
    // missing ones when `create` is set. A path that starts with "HKEY_LOCAL_MACHINE",
    // "HKEY_CURRENT_USER" or "HKEY_CLASSES_ROOT" (exact case) closes everything and starts there.
    // False for a null or empty path, for a part that can be neither opened nor created (what was
    // opened before it stays open), and for a path deeper than the chain holds.
    bool open(const char16_t* path, bool create);
    // Closes the opened keys, the last first; the root stays.
    void close();
    // Writes "connection" as REG_SZ with its terminating zero; a null text writes an empty value.
    bool setValue(const char16_t* text);
    // Reads "connection" of REG_SZ, REG_MULTI_SZ (up to the first zero) or REG_BINARY (each byte
    // a character, up to the first zero byte); false for a missing value or any other type. The
    // text is emptied first.
    bool getValue(vcore::str& text);

    // The number of keys opened below the root.
    uint32_t count() const { return _count; }

private:
    HKEY _top() const { return _handles[_count]; }

    uint32_t _count = 0;
    HKEY _handles[maxHandles] = {};
};

} // namespace vwin
