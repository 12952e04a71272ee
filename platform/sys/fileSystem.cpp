// Attributes, moving, copying, deleting, folders and temporary files.
#include "platform/sys/files.h"

#include "platform/sys/errors.h"
#include "platform/sys/internal/ansiText.h"
#include "platform/sys/internal/fileSystem.h"
#include "platform/sys/internal/posixError.h"
#include "platform/sys/osText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::internal {

namespace {

// Where HIDDEN, SYSTEM and ARCHIVE live: the file system has no such bits of its own.
constexpr const char* kAttributeName = "user.dos.attributes";
// These three bits are the whole content of the attribute. SetFileAttributesW masks with them
// before writing and storedBits after reading, so a value left there by another program cannot
// make a plain file look like a folder or a read-only one; those answers come from stat.
constexpr DWORD kStoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
// FILETIME counts ticks of 100 nanoseconds from 1601, timespec counts from 1970. This is the
// distance between the two: 11,644,473,600 seconds times 10,000,000.
constexpr int64_t kUnixEpochTicks = 116'444'736'000'000'000;

// The value is hexadecimal text without a prefix: "22" reads back as HIDDEN (2) with ARCHIVE (20).
// With `link` set, a symbolic link itself is asked instead of the file it points to.
DWORD storedBits(const std::string& path, bool link)
{
    // One byte less than the buffer is offered to the call, which adds no terminator; the last
    // zero stays and ends the text for strtoul.
    char value[16] = {};
    const ssize_t n = link ? ::lgetxattr(path.c_str(), kAttributeName, value, sizeof value - 1)
                           : ::getxattr(path.c_str(), kAttributeName, value, sizeof value - 1);
    // A missing attribute, a file system without attributes and a value too long for the buffer
    // all count as no bits set.
    if (n <= 0)
        return 0;
    return static_cast<DWORD>(std::strtoul(value, nullptr, 16)) & kStoredBits;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// A null path becomes an empty one, so the system call that follows fails in the usual way. Each
// backslash turns into a slash: "logs\a.txt" gives "logs/a.txt".
std::string osPath(LPCWSTR path)
{
    std::string out = toOsText(path ? path : u"");
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// Works on the text alone and never gives an empty result: "a.txt" gives ".", "/a" gives "/",
// "/a/b" gives "/a". Callers can open or stat the answer without a check.
std::string parentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

FILETIME fileTimeOf(const timespec& t)
{
    // Anything finer than 100 nanoseconds is dropped. One second and 550 nanoseconds after the
    // epoch gives 10,000,005 ticks plus the epoch's own; a time before 1601 comes out negative and
    // is held at 0 below.
    const int64_t ticks = static_cast<int64_t>(t.tv_sec) * 10'000'000 + t.tv_nsec / 100 + kUnixEpochTicks;
    const uint64_t u = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
}

timespec timespecOf(const FILETIME& t)
{
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) - kUnixEpochTicks;
    int64_t seconds = ticks / 10'000'000;
    int64_t rest = ticks % 10'000'000;
    // Division rounds towards zero, so a time before 1970 leaves a negative rest, which tv_nsec
    // may not hold. One tick before the epoch gives seconds 0 and rest -1; borrowing a second
    // makes that -1 and 9,999,999, thus 999,999,900 nanoseconds.
    if (rest < 0) {
        rest += 10'000'000;
        --seconds;
    }
    timespec out{};
    out.tv_sec = static_cast<time_t>(seconds);
    out.tv_nsec = static_cast<long>(rest * 100);
    return out;
}

// Joins the stored bits with those that follow from the file's kind and mode. Read-only means that
// the owner's write bit is off, and is not reported for folders, devices or links. NORMAL stands
// for no other bit, so it never appears beside one: ".cfg" with mode 0444 gives HIDDEN and
// READONLY.
DWORD attributesOf(const std::string& path, const struct stat& st, bool link)
{
    DWORD a = storedBits(path, link);
    if (S_ISLNK(st.st_mode))
        a |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (S_ISDIR(st.st_mode))
        a |= FILE_ATTRIBUTE_DIRECTORY;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        a |= FILE_ATTRIBUTE_DEVICE;
    else if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        a |= FILE_ATTRIBUTE_READONLY;
    // A leading dot hides a file even without a stored bit, so clearing HIDDEN through
    // SetFileAttributesW does not make such a file visible. "." and ".." are excepted, as they
    // name folders and are not hidden names.
    const std::string name = baseName(path);
    if (name.size() > 1 && name[0] == '.' && name != "..")
        a |= FILE_ATTRIBUTE_HIDDEN;
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// Takes either a path (AT_FDCWD and the name) or an open descriptor (an empty name with
// AT_EMPTY_PATH). `st` must describe the same file, since the fallback draws on it.
FILETIME creationTimeOf(int dirFd, const char* path, int flags, const struct stat& st)
{
    struct statx sx {};
    // statx also succeeds on a file system that keeps no birth time; the bit in stx_mask tells
    // whether the field was filled in.
    if (::statx(dirFd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        timespec birth{};
        birth.tv_sec = static_cast<time_t>(sx.stx_btime.tv_sec);
        birth.tv_nsec = static_cast<long>(sx.stx_btime.tv_nsec);
        return fileTimeOf(birth);
    }
    // Without a birth time the earlier of the write and change times stands in. A file whose write
    // time was set back to last year answers with last year, so its creation never lies after its
    // last write.
    const timespec& m = st.st_mtim;
    const timespec& c = st.st_ctim;
    const bool mEarlier = m.tv_sec < c.tv_sec || (m.tv_sec == c.tv_sec && m.tv_nsec < c.tv_nsec);
    return fileTimeOf(mEarlier ? m : c);
}

// ENOENT covers both a missing file and a missing folder, which Windows callers tell apart. For
// "/data/x/y.txt" the folder "/data/x" is looked up: when it is absent the error is
// ERROR_PATH_NOT_FOUND, otherwise the usual translation applies. The error comes in as a value
// because the stat here may overwrite errno.
void failPath(int error, const std::string& path)
{
    if (error == ENOENT) {
        struct stat st {};
        const std::string parent = parentOf(path);
        if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return;
        }
    }
    failWithErrno(error);
}

} // namespace platform::internal

using namespace platform::internal;
using platform::fromOsText;

namespace {

// Copies the content, permissions and write time of the open file `in` into a new file beside
// `target`; answers its path, or an empty text (last error set) on failure.
std::string copyBeside(int in, const struct stat& st, const std::string& target)
{
    // The temporary file has to lie in the target's own folder: the callers put it in place with a
    // rename, which works only within one file system.
    const std::string dir = parentOf(target);
    std::string temp;
    int out = -1;
    // A name already taken leads to another random one, up to 100 times; any other error ends the
    // search at once.
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        unsigned value = 0;
        ::getrandom(&value, sizeof value, 0);
        char name[32];
        std::snprintf(name, sizeof name, "/.copy%08x.tmp", value);
        temp = dir + name;
        // O_EXCL guarantees a new file, so nobody's data is overwritten. Mode 0600 keeps the
        // content from other users until the source's permissions are applied at the end.
        out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST) {
            failPath(errno, temp);
            return {};
        }
    }
    if (out < 0) {
        SetLastError(ERROR_FILE_EXISTS);
        return {};
    }
    char block[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = failWithErrno(errno);
            break;
        }
        // A write may accept fewer bytes than offered, so the rest of the block is offered again.
        // A result of 0 is treated as a full disk, since repeating it could go on forever.
        for (ssize_t written = 0; written < n && ok;) {
            const ssize_t w = ::write(out, block + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                ok = failWithErrno(w < 0 ? errno : ENOSPC);
            else
                written += w;
        }
        if (!ok)
            break;
    }
    // The times are set after the last write, which would otherwise move them. The sync comes
    // last, and before the caller's rename, so the final name does not come to stand for content
    // that has not reached the disk. Refused permissions or times do not fail the copy.
    if (ok) {
        ::fchmod(out, st.st_mode & 07777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        if (::fsync(out) != 0)
            ok = failWithErrno(errno);
    }
    // Some file systems report a failed write only on close, so its result counts too, but it does
    // not replace an earlier error.
    if (::close(out) != 0 && ok)
        ok = failWithErrno(errno);
    if (!ok) {
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

// A rename is recorded in the folder, not in the file, so the folder needs a sync of its own
// before the new name is sure to survive a power loss. On failure the caller reads errno.
bool syncFolderOf(const std::string& path)
{
    const int dir = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool ok = ::fsync(dir) == 0;
    ::close(dir);
    return ok;
}

// rename(2) that refuses an existing target; file systems without that flag get a check first.
int renameNoReplace(const std::string& from, const std::string& to)
{
    // Answers 0 or an errno value, with EEXIST for a taken target. EINVAL and ENOSYS mean that the
    // flag is not supported here; other errors are about the files themselves and go back as they
    // are.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    // lstat makes a symbolic link at the target count as existing even when it points nowhere.
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A file moved to another file system: copied beside the target, put in place, and only then
// is the source removed.
BOOL moveAcross(const std::string& from, const std::string& to, bool replace)
{
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) {
        failPath(errno, from);
        return FALSE;
    }
    // Only regular files are carried across. Folders, links and devices are refused before
    // anything is created.
    if (!S_ISREG(st.st_mode)) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return FALSE;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return failWithErrno(errno);
    const std::string temp = copyBeside(in, st, to);
    ::close(in);
    if (temp.empty())
        return FALSE;
    // The copy becomes visible under the target's name in one step, so no reader finds it half
    // written. On failure the temporary file goes and the source has not been touched.
    const int error = replace ? (::rename(temp.c_str(), to.c_str()) == 0 ? 0 : errno)
                              : renameNoReplace(temp, to);
    if (error != 0) {
        ::unlink(temp.c_str());
        return error == EEXIST ? (SetLastError(ERROR_ALREADY_EXISTS), FALSE) : failWithErrno(error);
    }
    // When the source cannot be removed the call fails, but the finished copy stays at the target.
    if (::unlink(from.c_str()) != 0)
        return failWithErrno(errno);
    return TRUE;
}

// Asks the loader which file holds a function of this library, then follows links to where that
// file really lies. When the links cannot be followed, the loader's own name is used; when the
// loader knows nothing, the root folder is the answer.
std::u16string folderOfThisLibrary()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&GetWindowsDirectoryW), &info) || !info.dli_fname)
        return u"/";
    char resolved[4096];
    const std::string path = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    return fromOsText(parentOf(path));
}

// Follows the Windows convention for text buffers: the length without the terminator when the text
// fits, otherwise the size needed with it, and nothing written. "/tmp/" with a size of 6 is copied
// and gives 5; with a size of 5, or no buffer, it gives 6.
DWORD copyOut(const std::u16string& text, LPWSTR out, DWORD size)
{
    if (!out || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return static_cast<DWORD>(text.size());
}

} // namespace

// stat follows links, so a link answers with its target's mode and stored bits, and one that
// points nowhere fails. The dot rule still looks at the name given here.
DWORD GetFileAttributesW(LPCWSTR path)
{
    const std::string p = osPath(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        failPath(errno, p);
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributesOf(p, st, false) & ~FILE_ATTRIBUTE_REPARSE_POINT;
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info)
{
    if (level != GetFileExInfoStandard || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string p = osPath(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        failPath(errno, p);
        return FALSE;
    }
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    data->dwFileAttributes = attributesOf(p, st, false) & ~FILE_ATTRIBUTE_REPARSE_POINT;
    data->ftCreationTime = creationTimeOf(AT_FDCWD, p.c_str(), 0, st);
    data->ftLastAccessTime = fileTimeOf(st.st_atim);
    data->ftLastWriteTime = fileTimeOf(st.st_mtim);
    // A folder is reported with size 0, whatever the file system keeps for it. The size is then
    // split in halves: 5 GiB gives 1 in the high part and 1,073,741,824 in the low one.
    const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}

// Read-only is kept in the permission bits, HIDDEN, SYSTEM and ARCHIVE in the extended attribute;
// other bits are ignored. The stored three are replaced as a set, so a bit the caller leaves out
// is cleared.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes)
{
    const std::string p = osPath(path);
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        failPath(errno, p);
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        // Setting read-only takes the write bit from everybody, clearing it gives it back to the
        // owner alone: 0664 becomes 0444, and then 0644. A file the owner can already write keeps
        // its mode.
        const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
        mode_t mode = st.st_mode & 07777;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            mode &= ~writable;
        else if (!(mode & S_IWUSR))
            mode |= S_IWUSR;
        // chmod is reserved to the file's owner, so it is left out when the mode would stay the
        // same.
        if (mode != (st.st_mode & 07777) && ::chmod(p.c_str(), mode) != 0)
            return failWithErrno(errno);
    }
    // With no bit left the attribute is removed. Its absence, or a file system that has no
    // attributes, is then as good as success, whereas bits that cannot be stored fail the call.
    const DWORD stored = attributes & kStoredBits;
    if (stored) {
        char value[16];
        std::snprintf(value, sizeof value, "%x", stored);
        if (::setxattr(p.c_str(), kAttributeName, value, std::strlen(value), 0) != 0)
            return failWithErrno(errno);
    } else if (::removexattr(p.c_str(), kAttributeName) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return failWithErrno(errno);
    }
    return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to)
{
    return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED);
}

// A plain rename is tried first, and only EXDEV leads to copying, when the flags allow it. The
// result is the same to the caller, except that only regular files can cross to another file
// system.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    const std::string f = osPath(from);
    const std::string t = osPath(to);
    struct stat source {};
    if (::lstat(f.c_str(), &source) != 0) {
        failPath(errno, f);
        return FALSE;
    }
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat target {};
    if (::lstat(t.c_str(), &target) == 0) {
        if (!replace) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // rename(2) would let a folder replace an empty one; here an existing folder is never
        // replaced.
        if (S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // The lstat above gives the early answer. A target that appears after it is still met by
    // renameNoReplace, which reports EEXIST.
    const int error = replace ? (::rename(f.c_str(), t.c_str()) == 0 ? 0 : errno) : renameNoReplace(f, t);
    if (error == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
        if (!moveAcross(f, t, replace))
            return FALSE;
    } else if (error == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    } else if (error != 0) {
        failPath(error, t);
        return FALSE;
    }
    // moveAcross has already synced a copied file's content, so what remains is the target
    // folder's new entry. A failure here is reported although the file has moved.
    if ((flags & MOVEFILE_WRITE_THROUGH) && !syncFolderOf(t))
        return failWithErrno(errno);
    return TRUE;
}

// The content goes to a temporary file that then takes the target's name, so the target is either
// the old file or the whole new one. A link as source is followed and its target's content copied.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists)
{
    const std::string f = osPath(from);
    const std::string t = osPath(to);
    const int in = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        failPath(errno, f);
        return FALSE;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat target {};
    // Renaming over a file asks for rights on the folder, not on the file, so a read-only target
    // would be replaced without this check. It applies to the owner's write bit, as in
    // attributesOf.
    if (::stat(t.c_str(), &target) == 0 && (S_ISDIR(target.st_mode) || !(target.st_mode & S_IWUSR))) {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const std::string temp = copyBeside(in, st, t);
    ::close(in);
    if (temp.empty())
        return FALSE;
    const int error = failIfExists ? renameNoReplace(temp, t) : (::rename(temp.c_str(), t.c_str()) == 0 ? 0 : errno);
    if (error != 0) {
        ::unlink(temp.c_str());
        // An existing target is ERROR_FILE_EXISTS for a copy, but ERROR_ALREADY_EXISTS for a move.
        if (error == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        return failWithErrno(error);
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path)
{
    const std::string p = osPath(path);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        failPath(errno, p);
        return FALSE;
    }
    // unlink looks at the folder's rights and would remove a read-only file too, so that is
    // refused here. lstat looks at a link itself, so the link is deleted and not what it points
    // to.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(p.c_str()) != 0)
        return failWithErrno(errno);
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path)
{
    const std::u16string wide = wideFromAnsi(path);
    return DeleteFileW(wide.c_str());
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES)
{
    const std::string p = osPath(path);
    // Makes one level only; a missing parent ends in ERROR_PATH_NOT_FOUND through failPath. The
    // process's umask narrows the 0777.
    if (::mkdir(p.c_str(), 0777) == 0)
        return TRUE;
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    failPath(errno, p);
    return FALSE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    const std::string p = osPath(path);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        failPath(errno, p);
        return FALSE;
    }
    // A link to a folder is removed as a link, and the folder with its content stays. A link to a
    // file, or to nothing, is no folder.
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::stat(p.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        return ::unlink(p.c_str()) == 0 ? TRUE : failWithErrno(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    return ::rmdir(p.c_str()) == 0 ? TRUE : failWithErrno(errno);
}

DWORD GetTempPathW(DWORD size, LPWSTR out)
{
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so `dir` has a last character to look at. The slash at the
    // end lets callers append a file name directly.
    std::string dir = env && *env ? env : "/tmp";
    if (dir.back() != '/')
        dir.push_back('/');
    return copyOut(fromOsText(dir), out, size);
}

// With `unique` given, only the name is composed and no file is made. With 0, a free name is
// searched and an empty file is left there to hold it. `out` must have room for MAX_PATH
// characters, as no size is passed.
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR out)
{
    if (!folder || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string base(folder);
    if (!base.empty() && base.back() != u'/' && base.back() != u'\\')
        base.push_back(u'/');
    std::u16string pre(prefix ? prefix : u"");
    if (pre.size() > 3)
        pre.resize(3);
    // At most three characters of prefix and the low 16 bits as at least four digits: "abcd" with
    // 0x1F gives "abc001F.tmp".
    auto nameFor = [&](unsigned number) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", number & 0xFFFF);
        return base + pre + fromOsText(hex) + u".tmp";
    };
    auto store = [&](const std::u16string& name) {
        // The terminator needs a place too, so a name may have at most MAX_PATH - 1 characters.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        return true;
    };
    if (unique != 0)
        return store(nameFor(unique)) ? (unique & 0xFFFF) : 0;

    // A random start, so nobody can occupy the names we will try next.
    unsigned start = 0;
    ::getrandom(&start, sizeof start, 0);
    for (unsigned i = 0; i < 0x10000; ++i) {
        // 0 is the answer for failure, so it cannot serve as a number and 1 takes its place: a
        // start of 0xFFFF is followed by 1.
        const unsigned number = ((start + i) & 0xFFFF) ? ((start + i) & 0xFFFF) : 1;
        const std::u16string name = nameFor(number);
        const std::string p = osPath(name.c_str());
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // The file exists by now, but its name is too long to hand back, so it is removed
            // again.
            if (!store(name)) {
                ::unlink(p.c_str());
                return 0;
            }
            return number;
        }
        if (errno != EEXIST) {
            failPath(errno, p);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR out)
{
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) {
        failWithErrno(errno);
        return 0;
    }
    return copyOut(fromOsText(buf), out, size);
}

// Answers with the folder this library was loaded from, which is looked up at the first call and
// kept for the rest of the process.
UINT GetWindowsDirectoryW(LPWSTR out, UINT size)
{
    static const std::u16string folder = folderOfThisLibrary();
    return copyOut(folder, out, size);
}
