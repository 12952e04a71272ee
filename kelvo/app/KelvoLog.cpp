#include "kelvo/app/KelvoLog.h"

#include "kelvo/app/lease.h"
#include "kelvo/app/textAppend.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiOutputBatch.h"
#include "platform/sys/systemTime.h"

#include <cstring>

KelvoLog::KelvoLog(uiObject* parent, const char16_t* attributes)
    : uiObject(parent, attributes), _file(u"", vcore::file::openAlways)
{
    // A restart continues the log after what the last run wrote, so a station that had to be
    // restarted in a competition keeps the lines from before; "log_clear" starts it afresh.
    if (_file.open(u"Kelvo.log"))
        _file.seek(_file.len());
    writeHeader();
}

KelvoLog::~KelvoLog()
{
    // Nothing of this log may stay held in a batch that outlives it.
    uiOutputBatch::flushNow();
}

bool KelvoLog::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"KelvoLog") == 0 || uiObject::isA(name);
}

void KelvoLog::update(const uiUpdate&) {}

bool KelvoLog::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    if (cmd->is(uiCmds::zav_message_raw)) {
        writeLine(*cmd);
    } else if (cmd->is(uiCmds::log_clear)) {
        // What is held was written before the clearing, and goes with it.
        writeHeld(this);
        _file.seek(0);
        _file.truncate();
        writeHeader();
    }
    return uiObject::command(cmd);
}

const uiCmdList* KelvoLog::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::zav_message_raw}, {uiCmds::log_clear}};
    return ownNames<KelvoLog>(taken);
}

void KelvoLog::writeHeader()
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    vcore::str line;
    line.sprintf(u"%02d.%02d.%d %02d:%02d:%02d ----------------- \r\n", t.wDay, t.wMonth, t.wYear, t.wHour,
                 t.wMinute, t.wSecond);
    write(line);
}

// "%02d:%02d:%02d.%03d: %8s - %s\r\n" with the time, the sender ("%s%02d" with its index from
// 1 on) and the line.
void KelvoLog::writeLine(const uiCmd& raw)
{
    using kelvo::app::appendNumber;
    kelvo::app::lease<vcore::str> sender;
    *sender = raw.arg(0);
    const int index = raw.argInt(1);
    if (index >= 1)
        appendNumber(*sender, index, 2);
    SYSTEMTIME t{};
    GetLocalTime(&t);
    kelvo::app::lease<vcore::str> line;
    line->clear();
    appendNumber(*line, t.wHour, 2);
    line->appendChar(u':');
    appendNumber(*line, t.wMinute, 2);
    line->appendChar(u':');
    appendNumber(*line, t.wSecond, 2);
    line->appendChar(u'.');
    appendNumber(*line, t.wMilliseconds, 3);
    *line += u": ";
    kelvo::app::appendPadded(*line, sender->getWCStr(), 8);
    *line += u" - ";
    line->Append(raw.arg(2));
    *line += u"\r\n";
    write(*line);
}

// A short or failed write is let go: the log must never hold up the lines it records. The lines
// of one posted command go out in one write.
void KelvoLog::write(vcore::str& text)
{
    const char* p;
    size_t n;
    if (_file.unicode()) {
        p = reinterpret_cast<const char*>(text.getWCStr());
        n = text.len() * sizeof(char16_t);
    } else {
        p = text.getStr();
        n = std::strlen(p);
    }
    if (uiOutputBatch::hold(this, writeHeld)) {
        _held.append(p, n);
        return;
    }
    uint32_t done = 0;
    _file.write(p, static_cast<uint32_t>(n), &done);
}

void KelvoLog::writeHeld(void* log)
{
    auto* self = static_cast<KelvoLog*>(log);
    if (self->_held.empty())
        return;
    uint32_t done = 0;
    self->_file.write(self->_held.data(), static_cast<uint32_t>(self->_held.size()), &done);
    self->_held.clear();
}
