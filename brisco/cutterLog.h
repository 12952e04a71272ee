#pragma once

#include "framework/core/file.h"
#include "framework/core/str.h"

namespace vnet {
class netPort;
}

// The session log "Brisco.log": one line per event, stamped with the local time of day to the
// millisecond and a category ("in", "out", "loop", "udp", "state", "action", "dialog"), each
// line also sent as a datagram on the mirror port. Used on the main thread only.
class cutterLog {
public:
    // `logging`: whether event lines are written at all (the start and end lines always are).
    explicit cutterLog(bool logging);
    cutterLog(const cutterLog&) = delete;
    cutterLog& operator=(const cutterLog&) = delete;
    ~cutterLog();

    // Opens the log (created when missing, else appended to) and writes the start line with the
    // date and time. False when the file cannot be opened; the log then only mirrors.
    bool open(const char16_t* name = u"Brisco.log");
    // The port that mirrors every line while it is open (borrowed; null for none).
    void setMirror(vnet::netPort* mirror) { _mirror = mirror; }
    void write(const char16_t* category, const vcore::str& text);
    // The end of the session: an empty line pair, and the file is closed.
    void close();

    bool logging() const { return _logging; }

private:
    void append(const vcore::str& line);

    vcore::file _file;
    vnet::netPort* _mirror = nullptr;
    bool _logging;
};
