// File handles: opening with the creation dispositions and the transfers.
#include "platform/sys/files.h"

#include "platform/sys/debugLog.h"
#include "platform/sys/errors.h"
#include "platform/sys/internal/ansiText.h"
#include "platform/sys/internal/drives.h"
#include "platform/sys/internal/fileDescriptor.h"
#include "platform/sys/internal/fileSystem.h"
#include "platform/sys/internal/kernelObject.h"
#include "platform/sys/internal/posixError.h"

#include <atomic>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::internal;

namespace {

// Owns the descriptor and closes it when the last reference goes. The functions below hold a
// shared reference during their work, so a handle closed meanwhile by another thread cannot take
// the descriptor from under a transfer. How the file was opened is fixed; only the two atomics
// change later, both in transferAt.
class FileObject : public KernelObject {
public:
    FileObject(int fd, bool readable, bool writable, bool overlapped, bool regular, bool unbuffered, bool direct)
        : KernelObject(KernelKind::File), fd(fd), readable(readable), writable(writable),
          overlapped(overlapped), regular(regular), unbuffered(unbuffered), direct(direct)
    {
    }
    ~FileObject() override { ::close(fd); }

    // A file handle with no transfer pending is signalled, and nothing is ever pending here.
    bool ready(DWORD) override { return true; }
    bool take(DWORD) override { return false; }

    const int fd;
    const bool readable;
    const bool writable;
    const bool overlapped;
    const bool regular;
    // Asked for FILE_FLAG_NO_BUFFERING; `direct` while transfers really bypass the cache.
    const bool unbuffered;
    // Starts true only when the open with O_DIRECT succeeded, and can go to false but never back.
    std::atomic<bool> direct;
    // A transfer has been made: from then on a misaligned one is the caller's fault.
    std::atomic<bool> transferred{false};
};

// Looks for an object of kind File, which the cast relies on. Callers answer failure on null and
// set no error of their own.
std::shared_ptr<FileObject> fileOf(HANDLE handle)
{
    return std::static_pointer_cast<FileObject>(findKernelObject(handle, KernelKind::File));
}

// Joins the two halves of the position: OffsetHigh 1 with Offset 0 is 4 GiB.
int64_t offsetOf(const OVERLAPPED& o)
{
    return static_cast<int64_t>((static_cast<uint64_t>(o.OffsetHigh) << 32) | o.Offset);
}

void noteBufferedOnce(const char* why)
{
    // One flag for the whole process: the first reason is logged, and later files or other reasons
    // are not.
    static std::atomic<bool> noted{false};
    if (!noted.exchange(true))
        platform::debugLog("sys", "unbuffered file gets buffered transfers: %s", why);
}

// Makes one positioned transfer. When a direct handle's first transfer is refused as misaligned
// (a volume with larger sectors than the caller assumed), the handle keeps the same layout
// through the cache instead and the transfer is made again.
template <typename Transfer>
ssize_t transferAt(FileObject& f, Transfer transfer)
{
    for (;;) {
        const ssize_t r = transfer();
        if (r >= 0) {
            f.transferred = true;
            return r;
        }
        // Only EINVAL on a direct handle that has made no transfer yet gets a second try. Other
        // errors, EINTR among them, return without marking the handle, so the caller's repeat
        // still counts as the first transfer. After the switch `direct` is false, so another
        // EINVAL ends the loop.
        if (errno != EINVAL || !f.direct || f.transferred.exchange(true))
            return r;
        // The flag is taken off the open descriptor, so handle and position stay as they are. If
        // that fails, errno is set back to the transfer's own error, which is what the caller
        // translates.
        const int flags = ::fcntl(f.fd, F_GETFL);
        if (flags < 0 || ::fcntl(f.fd, F_SETFL, flags & ~O_DIRECT) != 0) {
            errno = EINVAL;
            return -1;
        }
        f.direct = false;
        noteBufferedOnce("its first transfer was refused as misaligned");
    }
}

// The result is stored before the event is set, so a thread woken by the event finds it complete.
// Without an OVERLAPPED there is nobody to tell.
void complete(LPOVERLAPPED o, DWORD error, DWORD done)
{
    if (!o)
        return;
    o->Internal = error;
    o->InternalHigh = done;
    if (o->hEvent)
        SetEvent(o->hEvent);
}

} // namespace

namespace platform::internal {

// `keep` takes a reference to the file object; the descriptor stays open at least as long as the
// caller holds it. -1 means that the handle is no file, and `keep` is then unchanged.
int fileDescriptorOf(HANDLE file, std::shared_ptr<KernelObject>& keep)
{
    std::shared_ptr<FileObject> f = fileOf(file);
    if (!f)
        return -1;
    keep = f;
    return f->fd;
}

} // namespace platform::internal

// Translates the disposition into open flags, checks what is there, opens, and wraps the
// descriptor in a FileObject. Share mode, security and template are not used, so an open never
// fails because of another handle's share mode.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE)
{
    // Drive names are recognised in their original form, before osPath turns their backslashes.
    if (isPhysicalDriveName(name))
        return openPhysicalDrive(name);
    const std::string path = osPath(name);
    // A file opened for neither reading nor writing, as programs do to query it, is opened for
    // reading, because open needs one of the modes.
    const bool readable = (access & GENERIC_READ) != 0 || (access & GENERIC_WRITE) == 0;
    const bool writable = (access & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC | (readable && writable ? O_RDWR : writable ? O_WRONLY : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!writable) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Whether the file was there has to be learned before the open, which may create it. The
    // answer serves the refusal below and the last error at the end.
    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    // A read-only file stays unwritten whoever asks, as its attribute promises.
    if (existed && (S_ISDIR(before.st_mode) ||
                    ((writable || disposition == CREATE_ALWAYS) && S_ISREG(before.st_mode) &&
                     !(before.st_mode & S_IWUSR)))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The mode matters only for a file created here. With 0444 this handle can still write, since
    // rights are checked at the open, while later opens for writing are refused.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    const bool unbuffered = (flagsAndAttributes & FILE_FLAG_NO_BUFFERING) != 0;
    int fd = ::open(path.c_str(), flags | (unbuffered ? O_DIRECT : 0), mode);
    bool direct = unbuffered && fd >= 0;
    // Some file systems refuse O_DIRECT with EINVAL. The file is then opened through the cache,
    // with `direct` false and `unbuffered` still true.
    if (fd < 0 && unbuffered && errno == EINVAL) {
        noteBufferedOnce("the file system refuses direct transfers");
        fd = ::open(path.c_str(), flags, mode);
    }
    if (fd < 0) {
        if (errno == EEXIST) {
            SetLastError(ERROR_FILE_EXISTS);
        } else if (errno == EISDIR) {
            SetLastError(ERROR_ACCESS_DENIED);
        } else {
            failPath(errno, path);
        }
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // Opening a folder for reading succeeds on Linux, and the name may have changed hands since
    // the stat, so the opened file itself is checked.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = addKernelObject(std::make_shared<FileObject>(fd, readable, writable,
                                                            (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0,
                                                            S_ISREG(st.st_mode), unbuffered, direct));
    if (!h)
        return INVALID_HANDLE_VALUE; // the object closed the descriptor
    // The last error is set on success as well: it is how a caller of CREATE_ALWAYS or OPEN_ALWAYS
    // learns whether the file was there before.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
    return h;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile)
{
    const std::u16string wide = wideFromAnsi(name);
    return CreateFileW(wide.c_str(), access, share, security, disposition, flagsAndAttributes, templateFile);
}

// The transfer is finished when the call returns, even with an OVERLAPPED; its result and event
// are then already set. A request past the end of a file gives fewer bytes: 1000 asked at 4096 in
// a file of 4500 gives 404.
BOOL ReadFile(HANDLE handle, LPVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped)
{
    if (done)
        *done = 0;
    std::shared_ptr<FileObject> f = fileOf(handle);
    if (!f)
        return FALSE;
    if (!f->readable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto* p = static_cast<char*>(data);
    // A direct handle moves by position too, so that a transfer refused as misaligned can be
    // made again at the same place.
    const bool positioned = overlapped || f->direct;
    // The position comes from the OVERLAPPED or, for a direct handle without one, from the file
    // pointer. Whether to go by position is decided once, so a switch to the cache in mid-request
    // does not change the counting.
    const int64_t start = overlapped ? offsetOf(*overlapped) : positioned ? ::lseek(f->fd, 0, SEEK_CUR) : 0;
    DWORD got = 0;
    while (got < size) {
        const ssize_t n =
            positioned ? transferAt(*f, [&] { return ::pread(f->fd, p + got, size - got, start + got); })
                       : ::read(f->fd, p + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is translated before `complete`, whose SetEvent may change it, and the last
            // error is set after it for the same reason. The bytes already read are still
            // reported.
            const DWORD error = errorFromErrno(errno);
            complete(overlapped, error, got);
            SetLastError(error);
            if (done)
                *done = got;
            return FALSE;
        }
        if (n == 0)
            break;
        got += static_cast<DWORD>(n);
        // A pipe or terminal gives what it has; only files are read until the request is met.
        if (!f->regular)
            break;
    }
    if (positioned && !(overlapped && f->overlapped))
        ::lseek(f->fd, start + got, SEEK_SET);
    if (done)
        *done = got;
    // End of file is an error only for a handle opened as overlapped; another one gets success
    // with 0 bytes. A request for 0 bytes is not an end of file.
    if (overlapped && f->overlapped && got == 0 && size > 0) {
        complete(overlapped, ERROR_HANDLE_EOF, 0);
        SetLastError(ERROR_HANDLE_EOF);
        return FALSE;
    }
    complete(overlapped, ERROR_SUCCESS, got);
    return TRUE;
}

// Mirrors ReadFile, but repeats until all bytes are written for pipes and terminals as well, since
// a short write is no end. On failure `done` tells how many bytes went out before it.
BOOL WriteFile(HANDLE handle, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED overlapped)
{
    if (done)
        *done = 0;
    std::shared_ptr<FileObject> f = fileOf(handle);
    if (!f)
        return FALSE;
    if (!f->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const auto* p = static_cast<const char*>(data);
    const bool positioned = overlapped || f->direct;
    const int64_t start = overlapped ? offsetOf(*overlapped) : positioned ? ::lseek(f->fd, 0, SEEK_CUR) : 0;
    DWORD put = 0;
    while (put < size) {
        const ssize_t n =
            positioned ? transferAt(*f, [&] { return ::pwrite(f->fd, p + put, size - put, start + put); })
                       : ::write(f->fd, p + put, size - put);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that accepts nothing would repeat forever, so it is reported as a full disk.
        if (n <= 0) {
            const DWORD error = n < 0 ? errorFromErrno(errno) : ERROR_DISK_FULL;
            complete(overlapped, error, put);
            SetLastError(error);
            if (done)
                *done = put;
            return FALSE;
        }
        put += static_cast<DWORD>(n);
    }
    if (positioned && !(overlapped && f->overlapped))
        ::lseek(f->fd, start + put, SEEK_SET);
    if (done)
        *done = put;
    complete(overlapped, ERROR_SUCCESS, put);
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method)
{
    std::shared_ptr<FileObject> f = fileOf(handle);
    if (!f)
        return FALSE;
    int whence = SEEK_SET;
    if (method == FILE_CURRENT)
        whence = SEEK_CUR;
    else if (method == FILE_END)
        whence = SEEK_END;
    else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const off_t at = ::lseek(f->fd, static_cast<off_t>(distance.QuadPart), whence);
    if (at < 0) {
        // With `whence` already checked, EINVAL from lseek points to a resulting position before
        // the start of the file.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : errorFromErrno(errno));
        return FALSE;
    }
    if (newPosition)
        newPosition->QuadPart = at;
    return TRUE;
}

BOOL SetEndOfFile(HANDLE handle)
{
    std::shared_ptr<FileObject> f = fileOf(handle);
    if (!f)
        return FALSE;
    // The file pointer sets the new size: at 100 in a file of 250 bytes the last 150 go, and
    // beyond the end the file grows with zeros.
    const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(f->fd, at) != 0)
        return failWithErrno(errno);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
    std::shared_ptr<FileObject> f = fileOf(handle);
    if (!f)
        return FALSE;
    // An unbuffered file has its data on disk already but for the device's cache and the size.
    const int r = f->unbuffered ? ::fdatasync(f->fd) : ::fsync(f->fd);
    if (r != 0 && errno != EINVAL) // EINVAL: a pipe or terminal has nothing to flush
        return failWithErrno(errno);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size)
{
    std::shared_ptr<FileObject> f = fileOf(handle);
    if (!f)
        return FALSE;
    // A null `size` and a failed fstat share one error, and the null is caught before the call.
    struct stat st {};
    if (!size || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME access, LPFILETIME write)
{
    std::shared_ptr<FileObject> f = fileOf(handle);
    if (!f)
        return FALSE;
    struct stat st {};
    if (::fstat(f->fd, &st) != 0)
        return failWithErrno(errno);
    // The empty name with AT_EMPTY_PATH asks about the descriptor itself, so the answer holds even
    // when the file has been renamed since the open. Each of the three times is optional.
    if (creation)
        *creation = creationTimeOf(f->fd, "", AT_EMPTY_PATH, st);
    if (access)
        *access = fileTimeOf(st.st_atim);
    if (write)
        *write = fileTimeOf(st.st_mtim);
    return TRUE;
}

BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* access, const FILETIME* write)
{
    std::shared_ptr<FileObject> f = fileOf(handle);
    if (!f)
        return FALSE;
    // UTIME_OMIT leaves a time as it is, so a null argument changes nothing. The creation time is
    // accepted and ignored, as Linux has no call to set it.
    timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (access)
        times[0] = timespecOf(*access);
    if (write)
        times[1] = timespecOf(*write);
    if (::futimens(f->fd, times) != 0)
        return failWithErrno(errno);
    return TRUE;
}

// Transfers end before their call returns, so there is nothing to cancel, and only the handle is
// checked.
BOOL CancelIo(HANDLE handle)
{
    return fileOf(handle) ? TRUE : FALSE;
}
