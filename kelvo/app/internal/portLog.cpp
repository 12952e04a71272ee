/*
 * Writes a link's log, continuing the file within one day and replacing it on another. start()
 * opens the file and writes the start line, entry() and write() add to it, and end() closes it.
 * Opening, writing and closing happen under _lock, while _open is atomic so that entries can be
 * skipped without the lock. A call that does not get the lock in time gives up instead of blocking
 * its thread.
 */
#include "kelvo/app/internal/portLog.h"

#include "framework/core/daytime.h"
#include "platform/sys/debugLog.h"

#include <cstring>

namespace kelvo::app {

namespace {

constexpr int kLockWait = 100;
// The first line of a log is its start time; more is never needed to read it.
constexpr uint32_t kFirstLineMax = 256;

// Whether the file's first line is a date of today.
bool begunToday(const char16_t* name)
{
    vcore::file existing(name, vcore::file::openExisting);
    existing.access() = GENERIC_READ;
    if (!existing.open(nullptr))
        return false;
    // The extra byte leaves room for the terminator when all 256 bytes are read.
    char head[kFirstLineMax + 1] = {};
    uint32_t done = 0;
    if (!existing.read(head, kFirstLineMax, &done) || done == 0)
        return false;
    head[done] = 0;
    if (char* end = std::strpbrk(head, "\r\n"))
        *end = 0;
    if (head[0] == 0)
        return false;
    vcore::daytime first;
    first.fromStr(vcore::str(head), false, false);
    const vcore::daytime today;
    return first.wDay == today.wDay && first.wMonth == today.wMonth && first.wYear == today.wYear;
}

} // namespace

portLog::portLog() : _file(u"", vcore::file::openAlways) {}

portLog::~portLog()
{
    if (_open)
        end();
}

void portLog::start(int32_t port)
{
    if (!_lock.lock(kLockWait))
        return;
    // Cleared before the old file is closed, so threads testing it without the lock stop making
    // entries; it stays false when the opening or the start line fails.
    _open = false;
    _file.close();
    vcore::str name;
    name.sprintf(u"Kelvo_Port%04d.logx", port);
    const bool append = begunToday(name.getWCStr());
    _file.creation() = append ? vcore::file::openAlways : vcore::file::createAlways;
    if (_file.open(name.getWCStr())) {
        if (append)
            _file.seek(_file.len());
        vcore::str now;
        vcore::daytime().toStr(now);
        vcore::str head;
        head.sprintf(append ? u"\r\n%s" : u"%s", now.getWCStr());
        head += u" -----------Starting-----------\r\n";
        _open = _write(head);
    }
    _lock.unlock();
}

void portLog::entry(const char16_t* tag, const vcore::str& text)
{
    vcore::str line;
    entry(tag, text, line);
    write(line);
}

// Takes no lock: it touches only the atomic flag and the caller's string.
void portLog::entry(const char16_t* tag, const vcore::str& text, vcore::str& entries) const
{
    if (!_open)
        return;
    SYSTEMTIME t{};
    GetLocalTime(&t);
    vcore::str line;
    line.sprintf(u"%02d:%02d:%02d.%03d %8s: %s\r\n", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, tag,
                 text.getWCStr());
    entries.Append(line);
}

void portLog::write(const vcore::str& entries)
{
    if (!_open || !entries.len())
        return;
    if (!_lock.lock(kLockWait)) {
        // Another thread has held the log this long: the entries are dropped rather than mixed
        // into that thread's.
        platform::debugLog("kelvo", "port log busy: entries were dropped");
        return;
    }
    // Tested again under the lock, because end() may have closed the file while this thread
    // waited.
    if (_open)
        _write(entries);
    _lock.unlock();
}

void portLog::end()
{
    if (!_lock.lock(kLockWait))
        return;
    if (_open) {
        _write(vcore::str(u" -----------End-----------\r\n\r\n"));
        _file.flush();
        _file.close();
        _open = false;
    }
    _lock.unlock();
}

bool portLog::_write(const vcore::str& text)
{
    vcore::str bytes(text);
    // The length is taken with strlen, so the text goes out up to its first NUL.
    const char* p = bytes.getStr();
    uint32_t done = 0;
    return _file.write(p, static_cast<uint32_t>(std::strlen(p)), &done);
}

} // namespace kelvo::app
