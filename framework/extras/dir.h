#pragma once

#include "framework/core/export.h"
#include "framework/core/str.h"
#include "framework/core/vObject.h"
#include "framework/core/winthread.h"
#include "framework/extras/fileitem.h"

#include <cstdint>

namespace vwin {

// The entries of a directory that match a set of wildcards, optionally with every directory
// below it, as one flat, sorted list; and a watch on the directory, on a thread of its own,
// that emits "notify" when something in it changes. The scoring client counts and clears its
// logs and recordings with it.
//
// Scanning and sorting run on the caller's thread. "notify" is emitted on the watch thread:
// receivers hand the work to a window's thread themselves.
class V_EXPORT dir : public winthread, public vcore::vObject, public filelist {
public:
    // List flags.
    static constexpr uint32_t listDirs = 0x001;      // directories are listed like files (unless dirsAfter)
    static constexpr uint32_t listFiles = 0x002;
    static constexpr uint32_t listDevices = 0x004;
    static constexpr uint32_t skipOffline = 0x010;
    static constexpr uint32_t skipReadonly = 0x020;
    static constexpr uint32_t listHidden = 0x100;
    static constexpr uint32_t listSystem = 0x200;    // also "." and ".."
    static constexpr uint32_t dirsAfter = 0x800;     // every subdirectory from a second pass
    static constexpr uint32_t recurse = 0x1000;
    // Sort flags.
    static constexpr uint32_t byName = 0x01;
    static constexpr uint32_t byTime = 0x02;
    static constexpr uint32_t bySize = 0x04;
    static constexpr uint32_t byAttributes = 0x08;
    static constexpr uint32_t reverse = 0x10;
    static constexpr uint32_t ignoreCase = 0x20;
    // Change bits of watch().
    static constexpr uint32_t changeDirNames = 1;
    static constexpr uint32_t changeFileNames = 2;
    static constexpr uint32_t changeSize = 4; // and the creation time
    static constexpr uint32_t changeLastWrite = 8;
    static constexpr uint32_t changeAttributes = 16;

    // The current directory, every entry ("*.*"), list flags 775, unsorted, no watch.
    dir();
    dir(const dir&) = delete;
    dir& operator=(const dir&) = delete;
    ~dir() override;

    // The list anew from the path, sorted. A watch on another directory moves to the path.
    void scan();
    // The entries of `directory` that match the filter, appended; `recurseInto` scans every
    // subdirectory too.
    void scanPath(const char16_t* directory, bool recurseInto);
    // Exchange sorts by every key the sort flags name, one after another.
    void sort();
    // The index of the first entry of that name, case ignored; -1 when there is none.
    int find(const char16_t* name) const;

    // Watches the path ("" and "." being the current directory) for the changes the bits name
    // (0: directory names when directories are listed, file names, size and last write when
    // files are), with every directory below it when `subtree`. Stops an earlier watch first.
    // False when the directory cannot be watched; no thread runs then.
    bool watch(uint32_t changeBits, bool subtree);
    // Ends the watch thread (it always ends itself) and closes the notification.
    void stopWatch();
    // The directory being watched; empty when none is.
    const vcore::str& watchedPath() const { return _watchedPath; }

    vcore::str path;
    vcore::str filter;
    uint32_t listFlags;
    uint32_t sortFlags;

protected:
    void run() override;

private:
    // What the flags say of an entry that is no "." or "..": listed or left out.
    bool listed(uint32_t attributes) const;

    void* _change = nullptr; // the change notification; null when there is none
    vcore::str _watchedPath;
    uint32_t _changeBits = 0;
    bool _subtree = false;
};

} // namespace vwin
