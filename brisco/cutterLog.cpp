/*
 * Writes a session's events as text lines to a file and repeats each as a short line of fixed
 * width on a borrowed port. The two outputs are independent: append() skips a file that is not
 * open, and write() still goes on to the mirror. The logging flag silences both for events.
 */
#include "brisco/cutterLog.h"

#include "framework/core/daytime.h"
#include "framework/core/netPort.h"

namespace {

// The mirror's line: the category and the text in a field of 30 characters, then the time.
constexpr uint32_t kMirrorField = 30;

} // namespace

cutterLog::cutterLog(bool logging) : _file(u"Brisco.log", vcore::file::openAlways), _logging(logging)
{
}

cutterLog::~cutterLog()
{
    _file.close();
}

bool cutterLog::open(const char16_t* name)
{
    if (!_file.open(name))
        return false;
    const int64_t size = vcore::file::getFileSize(name);
    // Writing starts behind the earlier sessions' text; an empty file starts at 0.
    _file.seek(size > 0 ? static_cast<uint64_t>(size) : 0);
    const vcore::daytime now;
    vcore::str line;
    line.sprintf(u"---------- %02d.%02d.%4d %02d:%02d ---------- \r\n", now.wDay, now.wMonth, now.wYear, now.wHour,
                 now.wMinute);
    append(line);
    return true;
}

void cutterLog::append(const vcore::str& line)
{
    if (_file.opened())
        _file.writeStr(line, -1);
}

void cutterLog::write(const char16_t* category, const vcore::str& text)
{
    if (!_logging)
        return;
    const vcore::daytime now;
    vcore::str line;
    line.sprintf(u"%02d:%02d:%02d.%03d %6s - %s\r\n", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                 category, text.getWCStr());
    append(line);
    if (!_mirror || !_mirror->opened())
        return;
    vcore::str field;
    field.sprintf(u"%6s:%s", category, text.getWCStr());
    // The padding alone exceeds the field, so the cut below has 30 characters even for a short
    // text: "in" with "STOP" gives 11, padded to 44.
    field.append(u"                                 ", 33);
    const vcore::str mirrored(field.mid(0, kMirrorField));
    vcore::str stamped;
    stamped.sprintf(u"%s - %02d:%02d:%02d.%03d", mirrored.getWCStr(), now.wHour, now.wMinute, now.wSecond,
                    now.wMilliseconds);
    const char* bytes = stamped.getStr();
    uint32_t done = 0;
    _mirror->write(bytes, stamped.len(), &done);
}

void cutterLog::close()
{
    // A second call therefore adds no further empty lines.
    if (!_file.opened())
        return;
    append(vcore::str(u"\r\n\r\n"));
    _file.close();
}
