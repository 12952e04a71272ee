/*
 * Lists a directory's entries through the system's find functions and watches the directory
 * through a change notification. A scan clears the list, fills it wildcard by wildcard, entering
 * subdirectories by recursion, and then sorts it, all on the caller's thread. The watch is
 * separate: it opens the notification and starts a thread that waits on it and emits a signal.
 * Both sides use the notification handle, so it is stored before the thread starts and closed
 * after the thread has been asked to stop and waited for.
 */
#include "framework/extras/dir.h"

#include "framework/core/file.h"
#include "framework/core/strtokens.h"
#include "platform/sys/directoryChanges.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "platform/sys/threads.h"

namespace vwin {

namespace {

// The list flags of a new listing: directories, files, devices, hidden and system entries.
constexpr uint32_t kDefaultListFlags = 775;

bool isDotEntry(const char16_t* name)
{
    return vcore::str::equal(name, u".", true) || vcore::str::equal(name, u"..", true);
}

uint64_t sizeOf(const WIN32_FIND_DATAW& d)
{
    return static_cast<uint64_t>(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
}

uint64_t writeTimeOf(const WIN32_FIND_DATAW& d)
{
    return static_cast<uint64_t>(d.ftLastWriteTime.dwHighDateTime) << 32 | d.ftLastWriteTime.dwLowDateTime;
}

fileitem* itemOf(const WIN32_FIND_DATAW& d, const vcore::str& directory)
{
    // No separator is put between the two parts, so `directory` has to end with one.
    vcore::str full(directory);
    full += d.cFileName;
    return new fileitem(d.cFileName, sizeOf(d), writeTimeOf(d), d.dwFileAttributes, full);
}

// The system's filter for the change bits: directory names, file names, size and creation,
// last write, attributes.
DWORD notifyFilter(uint32_t bits)
{
    DWORD filter = 0;
    if (bits & dir::changeDirNames)
        filter |= FILE_NOTIFY_CHANGE_DIR_NAME;
    if (bits & dir::changeFileNames)
        filter |= FILE_NOTIFY_CHANGE_FILE_NAME;
    if (bits & dir::changeSize)
        filter |= FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_CREATION;
    if (bits & dir::changeLastWrite)
        filter |= FILE_NOTIFY_CHANGE_LAST_WRITE;
    if (bits & dir::changeAttributes)
        filter |= FILE_NOTIFY_CHANGE_ATTRIBUTES;
    return filter;
}

// "" and "." stand for the current directory.
vcore::str resolved(const vcore::str& path)
{
    if (path.len() == 0 || path == u".")
        return vcore::file::currentDir();
    return path;
}

// Visits every entry that matches the pattern.
template <typename F>
void forEachEntry(const vcore::str& pattern, F visit)
{
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(pattern, &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // The first entry is already in `data`. The buffer is reused for the next one, so `visit` must
    // copy what it keeps; a visit that recurses leaves this search open meanwhile.
    do {
        visit(data);
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

} // namespace

dir::dir() : path(vcore::file::currentDir()), filter(u"*.*"), listFlags(kDefaultListFlags), sortFlags(0) {}

dir::~dir()
{
    // The thread uses _change and emits through the vObject base, so it has to end before they are
    // destroyed.
    stopWatch();
}

void dir::scan()
{
    clearAll();
    scanPath(path, (listFlags & recurse) != 0);
    sort();
    // A running watch follows a changed path with the bits saved by the last watch(). The
    // comparison uses the resolved path, so going from "" to "." does not by itself restart it.
    if (running() && _watchedPath.len() && !_watchedPath.equal(resolved(path), true))
        watch(_changeBits, _subtree);
}

bool dir::listed(uint32_t a) const
{
    const bool directory = a & FILE_ATTRIBUTE_DIRECTORY;
    const bool device = a & FILE_ATTRIBUTE_DEVICE;
    if (device && !(listFlags & listDevices))
        return false;
    // listDirs is not tested here: scanPath() has already turned away directories that are not to
    // be listed like files.
    if (!directory && !device && !(listFlags & listFiles))
        return false;
    if ((a & FILE_ATTRIBUTE_SYSTEM) && !(listFlags & listSystem))
        return false;
    if ((a & FILE_ATTRIBUTE_HIDDEN) && !(listFlags & listHidden))
        return false;
    if ((a & FILE_ATTRIBUTE_READONLY) && (listFlags & skipReadonly))
        return false;
    if ((a & FILE_ATTRIBUTE_OFFLINE) && (listFlags & skipOffline))
        return false;
    return true;
}

void dir::scanPath(const char16_t* directory, bool recurseInto)
{
    vcore::str folder(directory);
    vcore::file::normPath(folder);
    const bool dirsAsFiles = (listFlags & listDirs) && !(listFlags & dirsAfter);
    vcore::str wildcards(filter);
    vcore::strtokens_var parts(u";");
    parts.splitStr(wildcards);
    for (uint32_t w = 0; w < parts.count(); ++w) {
        vcore::str pattern(folder);
        pattern += parts[static_cast<int>(w)];
        forEachEntry(pattern, [&](const WIN32_FIND_DATAW& d) {
            const bool dot = isDotEntry(d.cFileName);
            if (dot && !(listFlags & listSystem))
                return;
            const bool directoryEntry = d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            if (directoryEntry && !dirsAsFiles) {
                // Entering "." would scan the same directory again without end, and ".." would
                // climb out of it.
                if (recurseInto && !dot) {
                    vcore::str below(folder);
                    below += d.cFileName;
                    scanPath(below, true);
                }
                return;
            }
            // An entry can match several wildcards: with "a*;*.txt" the file "ab.txt" comes up
            // twice and is added once.
            if (!listed(d.dwFileAttributes) || find(d.cFileName) >= 0)
                return;
            add(itemOf(d, folder));
            if (directoryEntry && recurseInto && !dot) {
                vcore::str below(folder);
                below += d.cFileName;
                scanPath(below, true);
            }
        });
    }
    if (!(listFlags & dirsAfter))
        return;
    vcore::str all(folder);
    all += u"*";
    // This pass uses neither the filter nor listed(), so a directory "old" is added even when the
    // filter is "*.log". ".." is added too, but not entered.
    forEachEntry(all, [&](const WIN32_FIND_DATAW& d) {
        if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || vcore::str::equal(d.cFileName, u".", true))
            return;
        add(itemOf(d, folder));
        if (recurseInto && !vcore::str::equal(d.cFileName, u"..", true)) {
            vcore::str below(folder);
            below += d.cFileName;
            scanPath(below, true);
        }
    });
}

// Sorts once per key, so the last key decides the order. An earlier key's order may be lost among
// ties: for sizes 2, 2, 1 the first 2 is swapped with the 1 and ends up behind the other 2.
void dir::sort()
{
    const uint32_t n = count();
    if (n < 2)
        return;
    const bool descending = sortFlags & reverse;
    // Each key is an exchange sort of its own over the whole list, in this order.
    auto exchangeSort = [&](auto outOfOrder) {
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j)
                if (outOfOrder(*object(i), *object(j)))
                    swap(i, j);
    };
    auto ordered = [descending](auto a, auto b) { return descending ? a < b : a > b; };
    if (sortFlags & byName) {
        const bool caseless = sortFlags & ignoreCase;
        exchangeSort([&](const fileitem& a, const fileitem& b) {
            const int c = caseless ? a.compareI(b) : a.compare(b);
            return ordered(c, 0);
        });
    }
    if (sortFlags & bySize)
        exchangeSort([&](const fileitem& a, const fileitem& b) { return ordered(a.size(), b.size()); });
    if (sortFlags & byTime)
        exchangeSort([&](const fileitem& a, const fileitem& b) { return ordered(a.writeTime(), b.writeTime()); });
    // Attributes go the other way: the highest value first unless reversed.
    if (sortFlags & byAttributes)
        exchangeSort([&](const fileitem& a, const fileitem& b) {
            return descending ? a.attributes > b.attributes : a.attributes < b.attributes;
        });
}

int dir::find(const char16_t* name) const
{
    for (uint32_t i = 0; i < count(); ++i) {
        const fileitem* item = object(i);
        if (item && item->equal(name ? name : u"", false))
            return static_cast<int>(i);
    }
    return -1;
}

bool dir::watch(uint32_t changeBits, bool subtree)
{
    stopWatch();
    // With the default list flags, 775 = 0x307, both halves apply and give 1 | 2 | 4 | 8 = 15;
    // changeAttributes has to be asked for explicitly.
    if (changeBits == 0)
        changeBits = ((listFlags & listDirs) ? changeDirNames : 0) |
                     ((listFlags & listFiles) ? changeFileNames | changeSize | changeLastWrite : 0);
    _changeBits = changeBits;
    _subtree = subtree;
    _watchedPath = resolved(path);
    HANDLE change = FindFirstChangeNotificationW(_watchedPath, subtree, notifyFilter(changeBits));
    if (change == INVALID_HANDLE_VALUE) {
        _watchedPath.clear();
        return false;
    }
    // run() reads _change, so it is stored before the thread starts.
    _change = change;
    start();
    return true;
}

void dir::stopWatch()
{
    // The thread is asked to stop and ends itself; the wait lasts as long as that takes.
    stop(100);
    // Closed only after stop(), because the thread waits on this handle. Without a watch there is
    // nothing to close, so watch() and the destructor call this unconditionally.
    if (_change)
        FindCloseChangeNotification(_change);
    _change = nullptr;
    _watchedPath.clear();
}

void dir::run()
{
    setPriority(THREAD_PRIORITY_LOWEST);
    // The stop request wins over a change that came at the same time.
    while (!finishing(static_cast<int>(INFINITE), _change)) {
        // A notification that cannot be re-armed would fire for ever: the watch ends.
        if (!FindNextChangeNotification(_change))
            return;
        // Emitted after re-arming, so a change made while receivers work signals the handle again
        // and the next pass picks it up. Several changes may arrive as one signal.
        emitSignal(u"notify");
    }
}

} // namespace vwin
