// The recording content: the names and points it gathers, and its opening and closing.

#include "kelvo/replay/OxbelContent.h"

#include "framework/core/file.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/replay/replayClock.h"

#include <cstdio>
#include <initializer_list>

namespace {

bool isCode(const vcore::str& code, const char16_t* two)
{
    return code.len() >= 2 && code.compare(two, 2) == 0;
}

void say(const char* line)
{
    std::printf("%s", line);
    std::fflush(stdout);
}

} // namespace

OxbelContent::OxbelContent(uiObject* parent, const char16_t* attributes) : uiObject(parent, attributes) {}

OxbelContent::~OxbelContent() = default;

bool OxbelContent::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"OxbelContent") == 0 || uiObject::isA(name);
}

void OxbelContent::update(const uiUpdate& u)
{
    uiObject::update(u);
    if (u.compareI(u"builded") == 0)
        _dir = attrText(u"dir");
}

void OxbelContent::close()
{
    closeContent();
    uiObject::close();
}

bool OxbelContent::command(uiCmd* cmd)
{
    if (!cmd)
        return false;
    if (handedOff(cmd))
        return true;
    if (cmd->is(uiCmds::info)) {
        if (cmd->arg(0).compareI(u"zav_participant") == 0)
            participant(*cmd);
    } else if (cmd->is(uiCmds::zav_message)) {
        message(*cmd);
    } else if (cmd->is(uiCmds::video_startrecord)) {
        say("recording started\n");
    } else if (cmd->is(uiCmds::video_stoprecord)) {
        say("recording stopped\n");
    } else if (cmd->is(uiCmds::video_play)) {
        say("replay started\n");
    } else if (cmd->is(uiCmds::video_stop)) {
        say("replay stopped\n");
    }
    return uiObject::command(cmd);
}

// The codes are those message() looks at: by their first letter or their first two.
const uiCmdList* OxbelContent::commandsTaken() const
{
    static const uiCmdList taken{{uiCmds::info, u"zav_participant"},
                                 {uiCmds::zav_message, u"N"},
                                 {uiCmds::zav_message, u"C"},
                                 {uiCmds::zav_message, u"T"},
                                 {uiCmds::zav_message, u"E"},
                                 {uiCmds::zav_message, u"PC"},
                                 {uiCmds::zav_message, u"XN"},
                                 {uiCmds::zav_message, u"XI"},
                                 {uiCmds::zav_message, u"XO"},
                                 {uiCmds::zav_message, u"XR"},
                                 {uiCmds::zav_message, u"XS"},
                                 {uiCmds::video_startrecord},
                                 {uiCmds::video_stoprecord},
                                 {uiCmds::video_play},
                                 {uiCmds::video_stop}};
    return ownNames<OxbelContent>(taken);
}

void OxbelContent::participant(uiCmd& cmd)
{
    closeContent();
    _participant = cmd.arg(1);
    _participant.trimStr(u" ");
    _nation = cmd.arg(2);
    std::printf("content: %s (%s)\n", _participant.getStr(), _nation.getStr());
    std::fflush(stdout);
}

// Codes are compared with their case.
void OxbelContent::message(uiCmd& cmd)
{
    const vcore::str& code = cmd.arg(0);
    const char16_t first = code.len() ? code.getWCStr()[0] : u'\0';
    if (first == u'N') {
        joinInto(cmd, 1, _event);
    } else if (first == u'C') {
        joinInto(cmd, 3, _category);
    } else if (first == u'T') {
        joinInto(cmd, 1, _segment);
    } else if (first == u'E') {
        const int n = cmd.argInt(1);
        if (n >= 1 && n <= elements)
            _names[n] = cmd.arg(2);
    } else if (isCode(code, u"PC")) {
        closeContent();
        _startNumber = cmd.argInt(1);
        _startTime = vcore::daytime();
        _endTime = _startTime;
    } else if (isCode(code, u"XN")) {
        _frameRate = cmd.argDouble(1);
    } else if (isCode(code, u"XI") || isCode(code, u"XO")) {
        const int n = cmd.argInt(1);
        const double rate = _frameRate > 0 ? _frameRate : 1.0;
        if (n >= 1 && n <= elements)
            (isCode(code, u"XI") ? _in : _out)[n] = cmd.argDouble(2) / rate;
    } else if (isCode(code, u"XR")) {
        vcore::str announce;
        // The path goes to the tree after the lock is given back.
        if (open(announce)) {
            uiCmd path{vcore::str(u"info")};
            path.addArg(u"zav_participant_path");
            path.addArg(announce.getWCStr());
            if (auto* tree = dynamic_cast<uiObject*>(root()))
                tree->command(&path);
        }
    } else if (isCode(code, u"XS")) {
        closeContent();
    }
}

// Written in place: the name keeps its room from line to line, so a line that repeats it
// costs no memory.
void OxbelContent::joinInto(const uiCmd& cmd, uint32_t first, vcore::str& name)
{
    name.clear();
    for (uint32_t i = first; i < cmd.argCount(); ++i)
        name.Append(cmd.arg(i));
    name.trimStr(u" ");
}

vcore::str OxbelContent::safeComponent(const vcore::str& name)
{
    if (name == u"." || name == u"..")
        return vcore::str(u"_");
    vcore::str safe(name);
    char16_t* p = safe.getWStr();
    for (uint32_t i = 0; i < safe.len(); ++i) {
        const char16_t c = p[i];
        // ";" separates the fields of the replay host's lines, which carry this path.
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' || c == u';')
            p[i] = u'_';
    }
    safe.updateWStr(safe.len());
    return safe;
}

// A second "XR" keeps the open content: its start, its points and its path.
bool OxbelContent::open(vcore::str& announce)
{
    // A plain lock: opening and closing never run unguarded.
    lock(-1);
    if (_open) {
        unlock();
        return false;
    }
    clearElements();
    _startTime = vcore::daytime();
    _openedAt = replayClock::milliseconds();
    vcore::str path(_dir);
    vcore::file::normPath(path);
    for (const vcore::str* name : {&_event, &_category, &_segment}) {
        if (!name->len())
            continue;
        path.Append(safeComponent(*name));
        path += u"/";
    }
    // An empty path is the working directory, which needs no folder.
    if (path.len() && !vcore::file::mkdir(path)) {
        unlock();
        return false;
    }
    vcore::str stem;
    if (_startNumber > 0)
        stem.sprintf(u"Competitor%02d", _startNumber);
    else
        stem = u"Competitor";
    path.Append(stem);
    _path = path;
    _open = 1;
    announce = _path;
    unlock();
    return true;
}

// Content open for less than "mintime" keeps its participant and start number for the next
// recording, and writes nothing.
void OxbelContent::closeContent()
{
    lock(-1);
    if (!_open) {
        unlock();
        return;
    }
    _open = 0;
    _endTime = vcore::daytime();
    const double seconds = static_cast<double>(replayClock::milliseconds() - _openedAt) / 1000.0;
    const xmlAttr* minimum = findAttr(u"mintime");
    if (minimum && seconds < minimum->value.getF()) {
        unlock();
        return;
    }
    // A file that cannot be written is skipped; the participant's data go all the same.
    writeFile();
    clearElements();
    _startNumber = -1;
    _participant.clear();
    unlock();
}

void OxbelContent::clearElements()
{
    for (int n = 1; n <= elements; ++n) {
        _names[n].clear();
        _in[n] = 0.0;
        _out[n] = 0.0;
    }
}
