/*
 * Walks a registry path one part at a time, keeps a handle for each key it passes, and reads or
 * writes one text value in the last key reached. _handles[0] holds a predefined root and _count is
 * the index of the current key, so open() pushes, close() pops, and setValue() and getValue() work
 * on whatever _top() returns. Without a successful open() both value methods act on
 * HKEY_CURRENT_USER itself.
 */
#include "framework/extras/regKey.h"

#include "framework/core/str.h"
#include "platform/sys/errors.h"

#include <cstring>
#include <string>
#include <vector>

namespace vwin {

namespace {

constexpr const char16_t* kValueName = u"connection";

// The head is not terminated at n, so the lengths must agree before the characters are compared;
// "HKEY_CURRENT" therefore counts as an ordinary key name.
HKEY predefined(const char16_t* head, size_t n)
{
    struct Root {
        const char16_t* name;
        HKEY key;
    };
    const Root roots[] = {{u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                          {u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                          {u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}};
    for (const Root& r : roots)
        if (std::char_traits<char16_t>::length(r.name) == n && std::char_traits<char16_t>::compare(r.name, head, n) == 0)
            return r.key;
    return nullptr;
}

} // namespace

regKey::regKey()
{
    _handles[0] = HKEY_CURRENT_USER;
}

regKey::~regKey()
{
    close();
}

void regKey::close()
{
    // Slot 0 stays out of the loop because the predefined root was not opened here. With _count at
    // 3, the slots 3, 2 and 1 are closed in that order.
    while (_count > 0) {
        RegCloseKey(_handles[_count]);
        _handles[_count--] = nullptr;
    }
}

bool regKey::open(const char16_t* path, bool create)
{
    // Part by part, so a long path never recurses deeper than the chain it may fill.
    while (path && *path) {
        const char16_t* end = path;
        while (*end && *end != u'\\' && *end != u'/')
            ++end;
        const size_t n = static_cast<size_t>(end - path);
        const char16_t* rest = *end ? end + 1 : end;

        if (HKEY root = predefined(path, n)) {
            close();
            _handles[0] = root;
        } else {
            // A path deeper than the chain holds is refused rather than written past its end.
            if (_count + 1 >= maxHandles)
                return false;
            const std::u16string head(path, n);
            HKEY next = nullptr;
            LSTATUS r = RegOpenKeyExW(_top(), head.c_str(), 0, KEY_READ | KEY_WRITE, &next);
            if (r != ERROR_SUCCESS && create)
                r = RegCreateKeyExW(_top(), head.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                    nullptr, &next, nullptr);
            if (r != ERROR_SUCCESS)
                return false;
            // Raising the index first keeps slot 0 for the root; the check above lets _count reach
            // 39, the last slot.
            _handles[++_count] = next;
        }
        // A trailing separator ends the path here too, so "k\" opens the same key as "k".
        if (!*rest)
            return true;
        path = rest;
    }
    return false;
}

bool regKey::setValue(const char16_t* text)
{
    const char16_t* value = text ? text : u"";
    const size_t n = std::char_traits<char16_t>::length(value) + 1;
    return RegSetValueExW(_top(), kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          static_cast<DWORD>(n * sizeof(char16_t))) == ERROR_SUCCESS;
}

bool regKey::getValue(vcore::str& text)
{
    text.clear();
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(_top(), kValueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (type == REG_SZ || type == REG_MULTI_SZ) {
        // One unit beyond the data stays zero, because a stored string need not carry its
        // terminator: the 4 bytes of "ok" give 3 units, of which the query may fill 2.
        std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, u'\0');
        DWORD got = static_cast<DWORD>((buffer.size() - 1) * sizeof(char16_t));
        if (RegQueryValueExW(_top(), kValueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) !=
            ERROR_SUCCESS)
            return false;
        text = buffer.data();
        return true;
    }
    if (type == REG_BINARY) {
        std::vector<char> buffer(size + 1, '\0');
        DWORD got = size;
        if (RegQueryValueExW(_top(), kValueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) !=
            ERROR_SUCCESS)
            return false;
        buffer[got] = '\0';
        // Each byte becomes the character of its value.
        text.setStr(buffer.data(), static_cast<uint32_t>(std::strlen(buffer.data())));
        return true;
    }
    return false;
}

} // namespace vwin
