#pragma once

#include "framework/core/daytime.h"
#include "framework/core/export.h"
#include "framework/core/iostore.h"
#include "framework/core/str.h"
#include "platform/sys/files.h"

#include <cstdint>

namespace vcore {

// The framework's file: a seekable stream over a file handle, with an optional overlapped mode
// (transfers at the object's position, each waited for), UTF-16 text marked by the byte-order
// mark FF FE, and static helpers for paths, attributes, folders and version texts.
//
// A copy gets the name and the settings but no handle: exactly one object closes a file.
class V_EXPORT file : public iostore {
public:
    // The creation dispositions of the mode, and its UTF-16 bit.
    static constexpr uint32_t createNew = 1;
    static constexpr uint32_t createAlways = 2;
    static constexpr uint32_t openExisting = 3;
    static constexpr uint32_t openAlways = 4;
    static constexpr uint32_t unicodeText = 8;

    // Stores the name and mode; nothing is opened yet.
    file(const char16_t* name = u"", uint32_t mode = openAlways, bool overlapped = false);
    file(const file& other);
    file& operator=(const file& other);
    ~file() override;

    // Opens the stored (or given) name with the stored access, sharing and mode. An empty new
    // file with the UTF-16 bit gets the byte-order mark; an existing one is UTF-16 exactly when
    // it starts with FF FE (which is then skipped).
    bool open(const char16_t* name) override;
    // Mode createAlways, 8-bit, then open.
    bool create(const char16_t* name);
    void close() override;
    // The bytes actually moved go to `done`; true only when at least one byte moved.
    bool read(void* data, uint32_t n, uint32_t* done) override;
    bool write(const void* data, uint32_t n, uint32_t* done) override;
    bool opened() override { return _handle != nullptr; }
    bool unicode() override { return _unicode; }
    // The length becomes the position, and the file ends there.
    bool truncate() override;
    bool seek(uint64_t position) override;

    // Opens again when closed; refreshes the length when open.
    virtual bool reopen();
    // Takes over an open file handle (closing what was open); INVALID_HANDLE_VALUE is none.
    virtual bool attach(void* handle);
    // Gives the handle away unclosed; the object is then closed.
    virtual void* detach();
    virtual bool flush();
    // Whether the stored name exists.
    virtual bool exist();
#ifndef V_FRAMEWORK_CLASSIC
    // Whether the last open found the UTF-8 byte-order mark EF BB BF (and skipped it).
    virtual bool utf8() { return _utf8; }
#endif
    // Waits for the file handle or, for an overlapped file, its transfer event; `which` gets
    // 0 or 1 for the one that fired, -1 otherwise.
    virtual bool wait(uint32_t ms, int* which);
    // The file's times in UTC.
    virtual bool getCreationTime(daytime& out);
    virtual bool _updateFileSize();
    bool getAccessTime(daytime& out);
    bool getWriteTime(daytime& out);
    // The last-write time, from the tick form.
    bool setTime(const daytime& time);

    // Renames the file without replacing anything and opens it under the new name; on failure
    // the old name is opened again. Either way an existing file is never emptied by reopening.
    bool rename(const char16_t* newName);
    // Closes and removes the file (a folder with all it holds); on failure opens it again.
    bool remove();
    // The name becomes normPath(dir) followed by fileName().
    void setPath(const char16_t* dir);
    // From the last separator on, separator included; the whole name when there is none or the
    // only one is the first character.
    str& fileName(str& out) const;
    // Up to the last separator, without it; empty when there is none or it is the first.
    str& getPath(str& out) const;
    // Exchanges handle, access, sharing, mode, attributes, length, position and name.
    bool swap(file& other);

    bool isOverlapped() const { return (_attributes & FILE_FLAG_OVERLAPPED) != 0; }
    operator void*() const { return _handle; }
    uint32_t& access() { return _access; }
    uint32_t& share() { return _share; }
    uint32_t& creation() { return _mode; }
    uint32_t& attr() { return _attributes; }

    // Paths and attributes. A path that does not exist has no attributes.
    static bool exist(const char16_t* path);
    static bool isDir(const char16_t* path);
    static bool isReadonly(const char16_t* path);
    static bool isHidden(const char16_t* path);
    static bool isSystem(const char16_t* path);
    static bool setAttribute(const char16_t* path, uint32_t attributes);
    static bool setHidden(const char16_t* path, bool hidden);
    // -1 when it cannot be read.
    static int64_t getFileSize(const char16_t* path);
    // Never replaces.
    static bool rename(const char16_t* from, const char16_t* to);
    // Replaces an existing target.
    static bool copy(const char16_t* from, const char16_t* to);
    // Replaces an existing target and may cross file systems. Into an existing folder, the
    // contents of `from` move one by one and `from` goes only when all of them moved. Moves
    // happen at once here, so `delay` leaves nothing for a restart.
    static bool move(const char16_t* from, const char16_t* to, bool delay);
    // A file or link; a folder when empty, or with everything in it when `recursive`. Links
    // are removed, never followed.
    static bool remove(const char16_t* path, bool recursive);
    // Every folder along the path; a drive ("C:") in front is skipped.
    static bool mkdir(const char16_t* path);
    // "." is the working folder, ".." its parent; '\' becomes '/'; a '/' closes the path.
    static void normPath(str& path);
    static void splitPath(const str& path, str* name, str* ext, str* fileName, str* dir);
    // With a name: the temporary folder followed by it. Without: a new empty file there, made
    // safely, with the prefix "TEMP" (an empty text when that fails).
    static str createTemp(const char16_t* name);
    static str systemDir();
    static str currentDir();

    // Version texts of a program or library (its version record).
    static bool getFileVersion(const str& path, str& version);
    static bool getProductVersion(const str& path, str& version);
    // One text property of the file's summary information: "Title", "Subject", "Author",
    // "Keywords", "Comments".
    static bool getFileInfo(const str& path, const str& key, str& value);
    static bool setFileInfo(const str& path, const str& key, const str& value);

private:
    void _initEvent();
    // Opens the stored name as an existing file, whatever the mode says, then restores it.
    bool _reopenExisting();
    void _detectByteOrderMark(uint32_t disposition);

    void* _handle = nullptr;
    uint32_t _access;
    uint32_t _share;
    uint32_t _mode;
    uint32_t _attributes;
    OVERLAPPED _overlapped;
    bool _unicode;
#ifndef V_FRAMEWORK_CLASSIC
    bool _utf8 = false;
#endif
};

} // namespace vcore
