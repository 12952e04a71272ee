/*
 * Replaces whatever file is open with a newly created one; when creation fails, the object is left
 * closed and still holds its previous name for a later null-name open.
 */
#include "fenrow/dv/dvRecFile.h"

#include "framework/core/str.h"
#include "platform/sys/files.h"

namespace vvideo {

dvRecFile::dvRecFile() = default;

dvRecFile::~dvRecFile()
{
    close();
}

bool dvRecFile::open(const char16_t* name)
{
    close();
    vcore::str path(name ? vcore::str(name) : _name);
    HANDLE h = CreateFileA(path.getStr(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    attach(h);
    _name = path;
    _updateAlignment(path);
    return true;
}

} // namespace vvideo
