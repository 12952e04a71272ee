// Directory change notification on inotify. inotify watches one directory at a time, so a
// notification for a subtree keeps a watch on every directory below the root and adds watches
// for directories that appear. Waiting threads poll the notification while they wait.

#include "platform/sys/directoryChanges.h"

#include "platform/internal/waitable.h"
#include "platform/sys/errors.h"
#include "platform/sys/internal/fileSystem.h"
#include "platform/sys/internal/kernelObject.h"
#include "platform/sys/internal/posixError.h"
#include "platform/sys/kernel.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::internal;

namespace {

// How often a waiting thread looks for new changes.
constexpr auto kPollEvery = std::chrono::milliseconds(20);

constexpr DWORD kNameChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
constexpr DWORD kContentChanges = FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kStatusChanges = FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                 FILE_NOTIFY_CHANGE_CREATION | FILE_NOTIFY_CHANGE_SECURITY;
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// The inotify events a filter needs; a subtree also needs to hear of new directories.
uint32_t eventsFor(DWORD filter, bool subtree)
{
    uint32_t mask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
    if ((filter & kNameChanges) || subtree)
        mask |= kNameEvents;
    if (filter & kContentChanges)
        mask |= IN_MODIFY;
    if (filter & kStatusChanges)
        mask |= IN_ATTRIB;
    return mask;
}

// Whether an event is a change the filter names.
bool wanted(const inotify_event& e, DWORD filter)
{
    if (e.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF))
        return true; // changes were lost, or the directory itself went
    if (e.mask & kNameEvents)
        return filter & ((e.mask & IN_ISDIR) ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME);
    if (e.mask & IN_MODIFY)
        return filter & kContentChanges;
    if (e.mask & IN_ATTRIB)
        return filter & kStatusChanges;
    return false;
}

class ChangeNotification : public KernelObject {
public:
    ChangeNotification(int fd, std::string root, bool subtree, DWORD filter)
        : KernelObject(KernelKind::ChangeNotification), fd_(fd), subtree_(subtree), filter_(filter)
    {
        watch(root);
    }
    ~ChangeNotification() override { ::close(fd_); }

    // False when not even the root can be watched.
    bool watching() const { return !folders_.empty(); }

    bool ready(DWORD) override
    {
        if (!signalled_)
            drain();
        return signalled_;
    }
    bool take(DWORD) override { return false; }
    std::optional<Clock::time_point> nextChange() override
    {
        if (signalled_)
            return std::nullopt;
        return Clock::now() + kPollEvery;
    }

    // Under the system lock. Changes made since the signal are still queued: they signal again
    // at once.
    void rearm() { signalled_ = false; }

private:
    // A watch on the folder and, for a subtree, on every folder below it.
    void watch(const std::string& folder)
    {
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), eventsFor(filter_, subtree_));
        if (wd < 0)
            return;
        folders_[wd] = folder;
        if (!subtree_)
            return;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        while (dirent* e = ::readdir(dir)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
                continue;
            const std::string child = folder + "/" + e->d_name;
            struct stat st {};
            // Links are not followed: a link to a folder above would never end.
            if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                watch(child);
        }
        ::closedir(dir);
    }

    // Reads every pending event; a wanted one signals.
    void drain()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (wanted(*e, filter_))
                    signalled_ = true;
                if (e->mask & IN_IGNORED)
                    folders_.erase(e->wd);
                if (subtree_ && (e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len) {
                    auto parent = folders_.find(e->wd);
                    if (parent != folders_.end())
                        watch(parent->second + "/" + e->name);
                }
            }
        }
    }

    const int fd_;
    const bool subtree_;
    const DWORD filter_;
    std::map<int, std::string> folders_; // by watch
    bool signalled_ = false;
};

} // namespace

HANDLE FindFirstChangeNotificationW(LPCWSTR path, BOOL subtree, DWORD filter)
{
    if (!path || filter == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string folder = osPath(path);
    if (folder.empty())
        folder = ".";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        failPath(errno, folder);
        return INVALID_HANDLE_VALUE;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        failWithErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    auto notification = std::make_shared<ChangeNotification>(fd, folder, subtree != FALSE, filter);
    if (!notification->watching()) {
        failWithErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = addKernelObject(std::move(notification));
    return h ? h : INVALID_HANDLE_VALUE;
}

BOOL FindNextChangeNotification(HANDLE handle)
{
    auto notification =
        std::static_pointer_cast<ChangeNotification>(findKernelObject(handle, KernelKind::ChangeNotification));
    if (!notification)
        return FALSE;
    SystemGuard guard(systemLock());
    notification->rearm();
    return TRUE;
}

BOOL FindCloseChangeNotification(HANDLE handle)
{
    if (!findKernelObject(handle, KernelKind::ChangeNotification))
        return FALSE;
    return CloseHandle(handle);
}
