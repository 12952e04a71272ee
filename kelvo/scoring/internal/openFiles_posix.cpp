/*
 * Answers whether a recording is in use by comparing device and inode numbers, so a file is
 * recognised under whatever name it was opened. heldOpen first collects the regular files open in
 * readable processes from /proc, then looks up the one path, or walks a folder with nftw and stops
 * at the first match. The answer is a snapshot: a file opened after the scan is not noticed.
 */
#include "kelvo/scoring/internal/openFiles.h"

#include "platform/sys/osText.h"

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

namespace kelvo::scoring {

namespace {

using fileId = std::pair<dev_t, ino_t>;

// Every file open in a process whose descriptors we may read (our own user's).
std::set<fileId> openFiles()
{
    std::set<fileId> ids;
    DIR* proc = opendir("/proc");
    if (!proc)
        return ids;
    while (dirent* process = readdir(proc)) {
        const char* name = process->d_name;
        // Process folders are the ones named by a number.
        if (name[0] < '0' || name[0] > '9')
            continue;
        const std::string fds = std::string("/proc/") + name + "/fd";
        DIR* dir = opendir(fds.c_str());
        if (!dir)
            continue;
        while (dirent* fd = readdir(dir)) {
            if (fd->d_name[0] == '.')
                continue;
            struct stat st {};
            // The descriptor's link leads to the open file itself.
            if (stat((fds + "/" + fd->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                ids.insert({st.st_dev, st.st_ino});
        }
        closedir(dir);
    }
    closedir(proc);
    return ids;
}

// nftw passes its callback no context, so visit reads the set and leaves its result here.
const std::set<fileId>* walking = nullptr;
bool foundOpen = false;

int visit(const char*, const struct stat* st, int type, FTW*)
{
    if (type == FTW_F && S_ISREG(st->st_mode) && walking->count({st->st_dev, st->st_ino})) {
        foundOpen = true;
        // A value other than 0 ends the walk.
        return 1;
    }
    return 0;
}

} // namespace

bool heldOpen(const vcore::str& path)
{
    const std::string os = platform::toOsText(std::u16string(path.getWCStr(), path.len()));
    struct stat st {};
    if (lstat(os.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    const std::set<fileId> ids = openFiles();
    if (S_ISREG(st.st_mode))
        return ids.count({st.st_dev, st.st_ino}) != 0;
    if (!S_ISDIR(st.st_mode))
        return false;
    // Main thread only: the walk's state is this file's.
    walking = &ids;
    foundOpen = false;
    nftw(os.c_str(), visit, 16, FTW_PHYS);
    walking = nullptr;
    return foundOpen;
}

} // namespace kelvo::scoring
