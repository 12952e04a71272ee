// Directory searches: FindFirstFileW, FindNextFileW, FindClose.
#include "platform/sys/files.h"

#include "platform/sys/errors.h"
#include "platform/sys/internal/fileSystem.h"
#include "platform/sys/internal/kernelObject.h"
#include "platform/sys/internal/posixError.h"
#include "platform/sys/osText.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace platform::internal;

namespace {

// Lists the entries of a folder whose names match a wildcard pattern, reading the directory one
// entry at a time. FindFirstFileW splits the pattern into folder and last part, opens the folder,
// and registers a Search under a handle only after it has produced a first match. FindNextFileW
// finds that Search by its handle and asks for another match, so the position lives in the open
// directory stream. Both fill the caller's record through the same member function, which works
// under the search's own lock.
char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// '*' any run, '?' one character; ASCII letters match either case.
bool matches(const char16_t* pattern, const char16_t* name)
{
    if (*pattern == 0)
        return *name == 0;
    if (*pattern == u'*') {
        // Tries the empty run first, then ever longer ones. For "*.txt" against "a.txt" the rest
        // fails at "a.txt" and matches at ".txt". The terminator is tried too, which lets a
        // trailing '*' match nothing.
        for (const char16_t* n = name;; ++n) {
            if (matches(pattern + 1, n))
                return true;
            if (*n == 0)
                return false;
        }
    }
    if (*name == 0)
        return false;
    if (*pattern != u'?' && lowerAscii(*pattern) != lowerAscii(*name))
        return false;
    return matches(pattern + 1, name + 1);
}

bool matchesPattern(const std::u16string& pattern, const std::u16string& name)
{
    // Taken literally, "*.*" would demand a dot and miss a name such as "README".
    if (pattern == u"*" || pattern == u"*.*")
        return true;
    return matches(pattern.c_str(), name.c_str());
}

// Owns the directory stream from construction on; the destructor closes it, so dropping the last
// reference ends the search.
class Search : public KernelObject {
public:
    Search(DIR* dir, std::string folder, std::u16string pattern)
        : KernelObject(KernelKind::Search), dir(dir), folder(std::move(folder)), pattern(std::move(pattern))
    {
    }
    ~Search() override { ::closedir(dir); }
    bool ready(DWORD) override { return false; }
    bool take(DWORD) override { return false; }

    // The next matching entry; false at the end.
    bool next(WIN32_FIND_DATAW& out)
    {
        // Calls on one handle share the stream's position, and the entry readdir returns may be
        // overwritten by the next read.
        std::lock_guard<std::mutex> guard(lock);
        while (dirent* e = ::readdir(dir)) {
            const std::u16string name = platform::fromOsText(e->d_name);
            if (name.size() >= MAX_PATH || !matchesPattern(pattern, name))
                continue;
            const std::string path = folder + "/" + e->d_name;
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
            // Reached only for an accepted entry, so a call that finds nothing leaves the record
            // untouched. Clearing also leaves the alternate name empty.
            std::memset(&out, 0, sizeof out);
            out.dwFileAttributes = attributesOf(path, st, true);
            // The status above describes the link itself. Following it here adds the directory bit
            // for a link to a folder; a dangling link goes without.
            if (S_ISLNK(st.st_mode)) {
                struct stat target {};
                if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
                    out.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
            }
            out.ftCreationTime = creationTimeOf(::dirfd(dir), e->d_name, AT_SYMLINK_NOFOLLOW, st);
            out.ftLastAccessTime = fileTimeOf(st.st_atim);
            out.ftLastWriteTime = fileTimeOf(st.st_mtim);
            const uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
            // The size is split in two: 5368709120 bytes (5 GiB) gives high 1 and low 1073741824.
            out.nFileSizeHigh = static_cast<DWORD>(size >> 32);
            out.nFileSizeLow = static_cast<DWORD>(size);
            // The length check above leaves at most 259 characters, so the terminator still fits
            // in MAX_PATH.
            std::memcpy(out.cFileName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
            return true;
        }
        return false;
    }

    std::mutex lock;
    DIR* const dir;
    const std::string folder;
    const std::u16string pattern;
};

} // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW found)
{
    if (!pattern || !found) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string full = osPath(pattern);
    const size_t slash = full.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
    const std::string last = slash == std::string::npos ? full : full.substr(slash + 1);
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<Search>(dir, folder, platform::fromOsText(last));
    // On this path no handle exists yet, and releasing the local reference closes the directory.
    if (!search->next(*found)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = addKernelObject(std::move(search));
    return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW found)
{
    // The cast relies on the lookup being restricted to the Search kind. The reference held here
    // keeps the object alive until the call returns.
    auto search = std::static_pointer_cast<Search>(findKernelObject(handle, KernelKind::Search));
    if (!search)
        return FALSE;
    if (!found) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!search->next(*found)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE handle)
{
    // Checks the kind first, so that a handle of another kind is not closed through this call.
    if (!findKernelObject(handle, KernelKind::Search))
        return FALSE;
    return CloseHandle(handle);
}
