// Full path names, made from the working folder by their text alone.
#include "platform/sys/files.h"

#include "platform/sys/errors.h"
#include "platform/sys/internal/ansiText.h"

#include <cstring>
#include <string>
#include <vector>

using platform::internal::ansiFromWide;
using platform::internal::wideFromAnsi;

namespace {

bool isSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// The absolute form of `name`; empty when the working folder cannot be read.
std::u16string fullPathOf(const std::u16string& name)
{
    std::u16string joined;
    if (!isSeparator(name[0])) {
        const DWORD needed = GetCurrentDirectoryW(0, nullptr);
        if (needed == 0)
            return {};
        std::u16string cwd(needed, u'\0');
        const DWORD length = GetCurrentDirectoryW(needed, cwd.data());
        if (length == 0 || length >= needed)
            return {};
        cwd.resize(length);
        joined = cwd + u'/';
    }
    joined += name;

    std::vector<std::u16string> parts;
    size_t at = 0;
    while (at < joined.size()) {
        size_t end = at;
        while (end < joined.size() && !isSeparator(joined[end]))
            ++end;
        const std::u16string part = joined.substr(at, end - at);
        if (part == u"..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::u16string full;
    for (const std::u16string& part : parts)
        full += u'/' + part;
    // A name that ends with a separator names a folder, and keeps saying so.
    if (full.empty() || isSeparator(name.back()))
        full.push_back(u'/');
    return full;
}

// Copies a full path out in the Win32 manner: the length written, or the size needed.
template <typename Char>
DWORD copyOut(const std::basic_string<Char>& full, DWORD size, Char* out, Char** filePart)
{
    if (!out || size <= full.size())
        return static_cast<DWORD>(full.size() + 1);
    std::memcpy(out, full.c_str(), (full.size() + 1) * sizeof(Char));
    if (filePart) {
        const size_t slash = full.rfind(Char('/'));
        *filePart = slash + 1 < full.size() ? out + slash + 1 : nullptr;
    }
    return static_cast<DWORD>(full.size());
}

} // namespace

DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR out, LPWSTR* filePart)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const std::u16string full = fullPathOf(name);
    if (full.empty())
        return 0; // the last error says why
    return copyOut(full, size, out, filePart);
}

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR out, LPSTR* filePart)
{
    const std::u16string wide = wideFromAnsi(name);
    if (wide.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    const std::u16string full = fullPathOf(wide);
    if (full.empty())
        return 0;
    return copyOut(ansiFromWide(full), size, out, filePart);
}
