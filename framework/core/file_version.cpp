// The version texts of program and library files, from their version records.
#include "framework/core/file.h"

#include "platform/sys/version.h"

#include <vector>

namespace vcore {

namespace {

// The fixed information of the file's record: nothing when the file has no record; a null
// pointer inside when the record cannot be read.
bool fixedInfo(const str& path, std::vector<unsigned char>& block, const VS_FIXEDFILEINFO*& info)
{
    info = nullptr;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return false;
    block.resize(size);
    if (!GetFileVersionInfoW(path, handle, size, block.data()))
        return true;
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), u"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO))
        info = static_cast<const VS_FIXEDFILEINFO*>(value);
    return true;
}

int high(DWORD v)
{
    return static_cast<int>(v >> 16);
}

int low(DWORD v)
{
    return static_cast<int>(v & 0xFFFF);
}

} // namespace

bool file::getFileVersion(const str& path, str& version)
{
    std::vector<unsigned char> block;
    const VS_FIXEDFILEINFO* info = nullptr;
    if (!fixedInfo(path, block, info))
        return false;
    if (!info)
        return true;
    const int a = high(info->dwFileVersionMS), b = low(info->dwFileVersionMS);
    const int c = high(info->dwFileVersionLS), d = low(info->dwFileVersionLS);
    str part;
#ifdef V_FRAMEWORK_CLASSIC
    version.sprintf(u"%d.%d", a, b);
    if (c || d) {
        part.sprintf(u".%d", c);
        version.Append(part);
    }
    if (d) {
        part.sprintf(u".%d", d);
        version.Append(part);
    }
#else
    // The scoring client shows this form in its title.
    version.sprintf(u"%d.%d.%02d", a, b, c);
    if (d) {
        part.sprintf(u".%02d", d);
        version.Append(part);
    }
#endif
    return true;
}

bool file::getProductVersion(const str& path, str& version)
{
    std::vector<unsigned char> block;
    const VS_FIXEDFILEINFO* info = nullptr;
    if (!fixedInfo(path, block, info))
        return false;
    if (info)
        version.sprintf(u"%d.%02d.%02d.%02d", high(info->dwProductVersionMS), low(info->dwProductVersionMS),
                        high(info->dwProductVersionLS), low(info->dwProductVersionLS));
    return true;
}

} // namespace vcore
