/*
 * Keeps a system file handle together with a name, mode, length and position, so that a file can
 * be closed and opened again under the same settings. open() is the centre: it closes the old
 * handle, tries to get a new one, takes the size and settles the encoding from the first bytes.
 * create(), reopen() and the recovery in rename() and remove() lead back to it. Transfers advance
 * the object's position; an overlapped file sends that position with each request, while a plain
 * one relies on the system's file pointer, which seek() moves along with it.
 */
#include "framework/core/file.h"

#include "framework/core/event.h"
#include "platform/sys/errors.h"
#include "platform/sys/kernel.h"

#include <cstring>
#include <utility>

namespace vcore {

namespace {

// The low three bits of _mode are the disposition handed to CreateFileW; other flags are masked
// off.
constexpr uint32_t kDispositionMask = 7;

HANDLE handleOf(void* h)
{
    return static_cast<HANDLE>(h);
}

} // namespace

file::file(const char16_t* name, uint32_t mode, bool overlapped)
    : iostore(name), _access(GENERIC_READ | GENERIC_WRITE), _share(FILE_SHARE_READ | FILE_SHARE_WRITE),
      _mode(mode), _attributes(FILE_ATTRIBUTE_NORMAL | (overlapped ? FILE_FLAG_OVERLAPPED : 0)),
      _unicode((mode & unicodeText) != 0)
{
    _initEvent();
}

file::file(const file& other)
    : vObject(other), iostore(other), _access(other._access), _share(other._share), _mode(other._mode),
      _attributes(other._attributes), _unicode(other._unicode)
{
    // The copy does not take over the other object's handle, so a length or position copied by the
    // base would describe a file it has not opened.
    _length = 0;
    _position = 0;
    _initEvent();
}

file& file::operator=(const file& other)
{
    if (this == &other)
        return *this;
    // The current file is closed and the other one's handle is not taken. _overlapped is left
    // alone, since its event belongs to this object.
    close();
    iobase::operator=(other);
    _access = other._access;
    _share = other._share;
    _mode = other._mode;
    _attributes = other._attributes;
    _unicode = other._unicode;
    return *this;
}

file::~file()
{
    close();
    // The event is made once per object and serves every file opened through it, so close() leaves
    // it and it goes here.
    CloseHandle(_overlapped.hEvent);
}

// Every file has its transfer event, overlapped or not, named after the process and the object.
void file::_initEvent()
{
    std::memset(&_overlapped, 0, sizeof _overlapped);
    str name;
    name.sprintf(u"overlapped:%04x_%08zx", GetCurrentProcessId(), reinterpret_cast<uintptr_t>(this));
    _overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, name.getWCStr());
}

bool file::create(const char16_t* name)
{
    // The mode stays createAlways afterwards, so another open() would empty the file again;
    // _reopenExisting() exists to get round that.
    _mode = createAlways;
    return open(name);
}

bool file::open(const char16_t* name)
{
    close();
    // A null name keeps the stored one, which is how reopen() gets back to the same file.
    if (name)
        _name = name;
    _length = 0;
    _position = 0;
    const uint32_t disposition = _mode & kDispositionMask;
    HANDLE h = CreateFileW(_name, _access, _share, nullptr, disposition, _attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // No other access or sharing can help when the file or its directory is missing, so the
        // fallbacks are skipped.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return false;
        // The retry asks for less access but still for CREATE_NEW, so a file that already exists
        // makes it fail again.
        if (disposition == createNew) {
            h = CreateFileW(_name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, _attributes, nullptr);
        } else {
            if (disposition == createAlways) {
                // CREATE_ALWAYS is refused for a read-only file, so the attributes are reset
                // before the second try.
                SetFileAttributesW(_name, FILE_ATTRIBUTE_NORMAL);
                h = CreateFileW(_name, _access, _share, nullptr, disposition, _attributes, nullptr);
            }
            // A file that is to be new or emptied is never handed out read-only instead: the
            // caller would take the old content for what it wrote.
            if (h == INVALID_HANDLE_VALUE && disposition != createAlways)
                h = CreateFileW(_name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                _attributes, nullptr);
        }
        if (h == INVALID_HANDLE_VALUE)
            return false;
    }
    _handle = h;
    // The order matters: the mark detection reads or writes through _handle and uses _length to
    // tell an empty file from a filled one.
    _updateFileSize();
    _detectByteOrderMark(disposition);
    return opened();
}

// Leaves the position behind a mark it recognises, otherwise at 0. For the bytes FF FE 41 00 it
// sets _unicode and the next read begins at 41.
void file::_detectByteOrderMark(uint32_t disposition)
{
    if (_length == 0) {
        // The range test depends on the numeric order of the disposition constants.
        if ((_mode & unicodeText) && disposition >= createNew && disposition <= openExisting) {
            static const unsigned char bom[2] = {0xFF, 0xFE};
            uint32_t done = 0;
            write(bom, 2, &done);
            _unicode = true;
        }
        return;
    }
    unsigned char head[3] = {0, 0, 0};
    uint32_t done = 0;
    const bool readable = read(head, 2, &done);
    if (readable && done == 2 && head[0] == 0xFF && head[1] == 0xFE) {
        _unicode = true;
        return;
    }
    // Bytes that could be read outweigh the mode: without a mark the file is not unicode, even if
    // unicodeText was asked for. The mode decides when the read failed.
    _unicode = readable ? false : (_mode & unicodeText) != 0;
    seek(0);
#ifndef V_FRAMEWORK_CLASSIC
    done = 0;
    if (read(head, 3, &done) && done == 3) {
        _utf8 = head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
        if (_utf8)
            return;
    }
    // The test consumed up to three bytes, which are ordinary content here and must be read again.
    seek(0);
#endif
}

void file::close()
{
    if (_handle) {
        // Pending transfers started by this thread are cancelled first, because they still refer
        // to _overlapped and to the caller's buffer.
        CancelIo(handleOf(_handle));
        CloseHandle(handleOf(_handle));
    }
    _handle = nullptr;
    _length = 0;
    _position = 0;
}

bool file::reopen()
{
    // A closed file is opened with the stored mode, which may empty it; an open one keeps its
    // handle and position and has its length refreshed.
    if (!opened())
        open(nullptr);
    else
        _updateFileSize();
    return opened();
}

bool file::_reopenExisting()
{
    const uint32_t mode = _mode;
    // Swapped in for one open() so that a createNew or createAlways mode neither fails on the
    // existing file nor empties it; the caller's mode is put back afterwards.
    _mode = openExisting | (mode & unicodeText);
    open(nullptr);
    _mode = mode;
    return opened();
}

bool file::attach(void* handle)
{
    close();
    // The other methods test for null, so the system's invalid value is turned into it. An
    // attached handle is owned from here on, and close() will close it.
    if (handle == INVALID_HANDLE_VALUE)
        handle = nullptr;
    _handle = handle;
    if (_handle)
        _updateFileSize();
    _position = 0;
    return opened();
}

void* file::detach()
{
    // The handle is not closed, so the caller must do that.
    void* h = _handle;
    _handle = nullptr;
    _length = 0;
    _position = 0;
    return h;
}

bool file::_updateFileSize()
{
    LARGE_INTEGER size{};
    if (!_handle || !GetFileSizeEx(handleOf(_handle), &size))
        return false;
    _length = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool file::read(void* data, uint32_t n, uint32_t* done)
{
    if (done)
        *done = 0;
    if (!_handle)
        return false;
    DWORD moved = 0;
    BOOL ok;
    if (isOverlapped()) {
        // The 64-bit position is split into halves: 0x100000010 gives Offset 0x10 and OffsetHigh
        // 1.
        _overlapped.Offset = static_cast<DWORD>(_position);
        _overlapped.OffsetHigh = static_cast<DWORD>(_position >> 32);
        ok = ReadFile(handleOf(_handle), data, n, &moved, &_overlapped);
    } else {
        ok = ReadFile(handleOf(_handle), data, n, &moved, nullptr);
    }
    _addPos(moved);
    if (done)
        *done = moved;
    // The end of the file gives false, unlike buf::read. So does an overlapped read still in
    // progress, since ReadFile returns FALSE for it; wait() can then watch for its end.
    return ok && moved > 0;
}

bool file::write(const void* data, uint32_t n, uint32_t* done)
{
    if (done)
        *done = 0;
    if (!_handle)
        return false;
    DWORD moved = 0;
    BOOL ok;
    if (isOverlapped()) {
        _overlapped.Offset = static_cast<DWORD>(_position);
        _overlapped.OffsetHigh = static_cast<DWORD>(_position >> 32);
        ok = WriteFile(handleOf(_handle), data, n, &moved, &_overlapped);
    } else {
        ok = WriteFile(handleOf(_handle), data, n, &moved, nullptr);
    }
    _addPos(moved);
    if (done)
        *done = moved;
    return ok && moved > 0;
}

bool file::seek(uint64_t position)
{
    if (!_handle)
        return false;
    // An overlapped file needs no system call, as its next transfer carries _position itself.
    if (!isOverlapped()) {
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(position);
        if (!SetFilePointerEx(handleOf(_handle), to, nullptr, FILE_BEGIN))
            return false;
    }
    _position = position;
    return true;
}

// An overlapped file never moves the system's file position, so it is put at the object's
// position first; otherwise the file would be cut where the system left it.
bool file::truncate()
{
    _length = _position;
    if (!_handle)
        return true;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(_position);
    if (!SetFilePointerEx(handleOf(_handle), to, nullptr, FILE_BEGIN))
        return false;
    // At position 10 a file of 100 bytes keeps its first 10; at a position past the end it is
    // extended.
    return SetEndOfFile(handleOf(_handle)) != FALSE;
}

bool file::flush()
{
    return _handle && FlushFileBuffers(handleOf(_handle));
}

bool file::exist()
{
    return exist(_name);
}

bool file::wait(uint32_t ms, int* which)
{
    void* handles[2] = {_handle, _overlapped.hEvent};
    const int r = event::wait(handles, isOverlapped() ? 2 : 1, false, ms);
    // 0 is the file handle and 1 the transfer event; a time-out arrives as -1 and counts as not
    // fired, like other codes.
    const bool fired = r == 0 || r == 1;
    if (which)
        *which = fired ? r : -1;
    return fired;
}

bool file::getCreationTime(daytime& out)
{
    if (!_handle || !GetFileTime(handleOf(_handle), out, nullptr, nullptr))
        return false;
    // GetFileTime fills the tick form through daytime's FILETIME* conversion, so the calendar
    // fields must be derived afterwards. The time is UTC.
    return out.update();
}

bool file::getAccessTime(daytime& out)
{
    if (!_handle || !GetFileTime(handleOf(_handle), nullptr, out, nullptr))
        return false;
    return out.update();
}

bool file::getWriteTime(daytime& out)
{
    if (!_handle || !GetFileTime(handleOf(_handle), nullptr, nullptr, out))
        return false;
    return out.update();
}

bool file::setTime(const daytime& time)
{
    // Sets the last write time from the ticks; calendar fields changed by hand count only after
    // updateFileTime().
    return _handle && SetFileTime(handleOf(_handle), nullptr, nullptr, time);
}

bool file::rename(const char16_t* newName)
{
    // The handle is opened without delete sharing, which would block the move. The file is
    // reopened on both paths, even if it was closed before the call. False can also mean that the
    // move worked but the reopening failed.
    close();
    if (newName && MoveFileW(_name, newName)) {
        _name = newName;
        return _reopenExisting();
    }
    _reopenExisting();
    return false;
}

bool file::remove()
{
    close();
    if (remove(_name, true))
        return true;
    // After a failed removal the file is opened again; after a successful one the object stays
    // closed.
    _reopenExisting();
    return false;
}

void file::setPath(const char16_t* dir)
{
    str path(dir);
    normPath(path);
    str name;
    fileName(name);
    path.Append(name);
    _name = path;
}

str& file::fileName(str& out) const
{
    const int sep = _name.findRChar(u"/\\");
    if (sep <= 0)
        out = _name;
    else
        out = _name.mid(sep, static_cast<int>(_name.len()) - sep);
    return out;
}

str& file::getPath(str& out) const
{
    const int sep = _name.findRChar(u"/\\");
    if (sep <= 0)
        out.clear();
    else
        out = _name.left(static_cast<uint32_t>(sep));
    return out;
}

bool file::swap(file& other)
{
    // Handles change owner without being closed, and each position must go with its handle,
    // because an overlapped file's position is kept nowhere else.
    std::swap(_handle, other._handle);
    std::swap(_access, other._access);
    std::swap(_share, other._share);
    std::swap(_mode, other._mode);
    std::swap(_attributes, other._attributes);
    std::swap(_length, other._length);
    std::swap(_position, other._position);
    str name(_name);
    _name = other._name;
    other._name = name;
    return true;
}

} // namespace vcore
