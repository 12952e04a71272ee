// The participant file: the file stem with ".csv", 8-bit text, lines ended by CR LF, fields
// separated by ";": the names of the event, category, segment, participant and nation, the start
// number, the start and end time, and the in and out seconds of every marked element. Nothing of
// the system reads it back.

#include "kelvo/replay/OxbelContent.h"

#include "framework/core/file.h"
#include "platform/sys/files.h"

namespace {

void line(vcore::str& out, const char16_t* format, const vcore::str& value)
{
    vcore::str text;
    text.sprintf(format, value.getWCStr());
    out.Append(text);
    out += u"\r\n";
}

vcore::str dateTime(const vcore::daytime& t)
{
    vcore::str text;
    text.sprintf(u"%02d.%02d.%d %02d:%02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond);
    return text;
}

} // namespace

// Written beside its place and then put there, so a crash leaves the old file or the new one,
// never half of one.
bool OxbelContent::writeFile() const
{
    vcore::str text;
    line(text, u"Event;%s", _event);
    line(text, u"Category;%s", _category);
    line(text, u"Segment;%s", _segment);
    line(text, u"Participant;%s", _participant);
    line(text, u"NAT;%s", _nation);
    vcore::str number;
    number.sprintf(u"%d", _startNumber);
    line(text, u"Number;%s", number);
    line(text, u"Start;%s", dateTime(_startTime));
    line(text, u"End;%s", dateTime(_endTime));
    for (int n = 1; n <= elements; ++n) {
        if (!(_in[n] >= 0 && _in[n] < _out[n]))
            continue;
        vcore::str element;
        element.sprintf(u"Element%02d;%s (%.1f - %.1f)", n, _names[n].getWCStr(), _in[n], _out[n]);
        text.Append(element);
        text += u"\r\n";
    }

    vcore::str target(_path);
    target += u".csv";
    vcore::str temporary(target);
    temporary += u".tmp";
    vcore::file out;
    if (!out.create(temporary))
        return false;
    uint32_t done = 0;
    const bool written = out.write(text.getStr(), text.len(), &done) && done == text.len() && out.flush();
    out.close();
    if (!written || !MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary);
        return false;
    }
    return true;
}
