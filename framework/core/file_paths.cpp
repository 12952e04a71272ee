// The file's static helpers for paths, attributes and folders.
#include "framework/core/file.h"

#include "platform/sys/files.h"

namespace vcore {

namespace {

constexpr const char16_t* kSeparators = u"/\\";

bool hasAttribute(const char16_t* path, DWORD bit)
{
    // A missing path yields INVALID_FILE_ATTRIBUTES, which has every bit set, so without this
    // check it would seem to carry whichever attribute was asked for.
    const DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & bit) != 0;
}

str joined(const char16_t* folder, const char16_t* name)
{
    str path(folder);
    // An empty folder gets no separator, so the result stays relative: "" and "a" give "a", not
    // "/a".
    if (path.len() && !path.checkCharAtEnd(kSeparators))
        path += u"/";
    path += name;
    return path;
}

// Move and remove recurse through the listing, so letting "." or ".." through would lead them back
// into the same folder or up into its parent.
bool isDots(const char16_t* name)
{
    return (name[0] == u'.' && name[1] == 0) || (name[0] == u'.' && name[1] == u'.' && name[2] == 0);
}

// Calls f(name) for every entry of `folder` but "." and ".."; false when it cannot be listed.
template <typename F>
bool forEachEntry(const char16_t* folder, F f)
{
    WIN32_FIND_DATAW found{};
    const str pattern = joined(folder, u"*.*");
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    do {
        // The name lives in the search buffer, which the next FindNextFileW overwrites, so f must
        // use it before returning.
        if (!isDots(found.cFileName))
            f(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

} // namespace

bool file::exist(const char16_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool file::isDir(const char16_t* path)
{
    return hasAttribute(path, FILE_ATTRIBUTE_DIRECTORY);
}

bool file::isReadonly(const char16_t* path)
{
    return hasAttribute(path, FILE_ATTRIBUTE_READONLY);
}

bool file::isHidden(const char16_t* path)
{
    return hasAttribute(path, FILE_ATTRIBUTE_HIDDEN);
}

bool file::isSystem(const char16_t* path)
{
    return hasAttribute(path, FILE_ATTRIBUTE_SYSTEM);
}

// Replaces the whole attribute set, whereas setHidden reads the current bits first and changes
// just one.
bool file::setAttribute(const char16_t* path, uint32_t attributes)
{
    return SetFileAttributesW(path, attributes) != FALSE;
}

bool file::setHidden(const char16_t* path, bool hidden)
{
    DWORD a = GetFileAttributesW(path);
    if (a == INVALID_FILE_ATTRIBUTES)
        return false;
    a = hidden ? (a | FILE_ATTRIBUTE_HIDDEN) : (a & ~FILE_ATTRIBUTE_HIDDEN);
    return SetFileAttributesW(path, a) != FALSE;
}

int64_t file::getFileSize(const char16_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return -1;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool file::rename(const char16_t* from, const char16_t* to)
{
    return MoveFileW(from, to) != FALSE;
}

bool file::copy(const char16_t* from, const char16_t* to)
{
    return CopyFileW(from, to, FALSE) != FALSE;
}

// The source goes only when everything it held has arrived: a folder that cannot be listed, or
// a file moved onto a folder, stays where it is.
bool file::move(const char16_t* from, const char16_t* to, bool delay)
{
    // This handles plain files and new targets in one step. It cannot replace an existing folder,
    // which is the case merged entry by entry below.
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return true;
    if (!isDir(to))
        return false;
    bool all = true;
    const bool listed = forEachEntry(from, [&](const char16_t* name) {
        // A failed entry clears the flag but does not stop the others, so a false result can leave
        // the contents split between both folders. Subfolders present on both sides merge through
        // the same recursion.
        if (!move(joined(from, name), joined(to, name), delay))
            all = false;
    });
    if (!listed)
        return false;
    if (all)
        RemoveDirectoryW(from);
    return all;
}

bool file::remove(const char16_t* path, bool recursive)
{
    if (DeleteFileW(path))
        return true;
    // Results of the inner calls are dropped on purpose of the last step: RemoveDirectoryW fails
    // while anything is left inside, so it alone decides the outcome.
    if (recursive)
        forEachEntry(path, [&](const char16_t* name) { remove(joined(path, name), true); });
    return RemoveDirectoryW(path) != FALSE;
}

bool file::mkdir(const char16_t* path)
{
    const str p(path);
    const int length = static_cast<int>(p.len());
    auto ensure = [](const str& folder) {
        // CreateDirectoryW also fails for a folder that already exists, so isDir accepts that
        // case, while a plain file in the way still fails.
        return CreateDirectoryW(folder, nullptr) || isDir(folder);
    };
    // Starting at 1 keeps a leading separator from yielding an empty folder name. "/a/b" makes
    // "/a" here and "/a/b" after the loop.
    for (int i = p.findChar(kSeparators, 1); i > 0; i = p.findChar(kSeparators, i + 1)) {
        const str folder(p.left(static_cast<uint32_t>(i)));
        // "C:" is a drive, not a folder to make.
        if (folder.len() == 2 && folder.getWCStr()[1] == u':')
            continue;
        if (folder.checkCharAtEnd(kSeparators))
            continue; // a doubled separator
        if (!ensure(folder))
            return false;
    }
    // With a closing separator the loop has already made the last folder. An empty path fails.
    if (length == 0 || p.checkCharAtEnd(kSeparators))
        return length > 0;
    return ensure(p);
}

void file::normPath(str& path)
{
    if (path == u".") {
        path = currentDir();
    } else if (path == u"..") {
        const str current = currentDir();
        const int sep = current.findRChar(kSeparators);
        // "/home/user" gives "/home", and "/home" gives "/".
        path = sep > 0 ? str(current.left(static_cast<uint32_t>(sep))) : sep == 0 ? str(u"/") : current;
    }
    char16_t* p = path.getWStr();
    for (uint32_t i = 0; i < path.len(); ++i)
        if (p[i] == u'\\')
            p[i] = u'/';
    path.updateWStr(path.len());
    if (path.len() && !path.checkCharAtEnd(kSeparators))
        path += u"/";
}

// Null outputs are skipped. Neither dir nor fileName may be path itself, because path is read
// again after they are written.
void file::splitPath(const str& path, str* name, str* ext, str* fileName, str* dir)
{
    const int length = static_cast<int>(path.len());
    const int sep = path.findRChar(kSeparators);
    const int dot = path.findRChar(u'.');
    // A point inside a folder name is no extension. For "/docs/a.tar.gz" sep is 5 and dot is 11,
    // giving name "a.tar", ext "gz" and dir "/docs".
    const bool hasExt = dot > sep;
    if (dir) {
        if (sep > 0)
            *dir = path.left(static_cast<uint32_t>(sep));
        else
            dir->clear();
    }
    const str whole(sep >= 0 ? str(path.mid(sep + 1, length - sep - 1)) : path);
    if (fileName)
        *fileName = whole;
    if (ext) {
        if (hasExt)
            *ext = path.mid(dot + 1, length - dot - 1);
        else
            ext->clear();
    }
    if (name) {
        if (hasExt)
            *name = whole.left(static_cast<uint32_t>(dot - sep - 1));
        else
            *name = whole;
    }
}

str file::createTemp(const char16_t* name)
{
    char16_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small; both
    // leave dir empty.
    str dir(n && n <= MAX_PATH ? folder : u"");
    normPath(dir);
    if (name && *name) {
        dir += name;
        return dir;
    }
    char16_t made[MAX_PATH];
    // The 0 makes GetTempFileNameW pick an unused name and create the file, which the caller must
    // remove.
    if (dir.len() == 0 || GetTempFileNameW(dir, u"TEMP", 0, made) == 0)
        return str();
    return str(made);
}

str file::systemDir()
{
    char16_t out[MAX_PATH + 1];
    const UINT n = GetWindowsDirectoryW(out, MAX_PATH + 1);
    // A result above MAX_PATH is a required size, not a length, so the buffer is not read.
    return n && n <= MAX_PATH ? str(out) : str();
}

str file::currentDir()
{
    char16_t out[MAX_PATH + 1];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, out);
    return n && n <= MAX_PATH ? str(out) : str();
}

} // namespace vcore
