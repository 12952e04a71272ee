#pragma once

// A link's port log "Kelvo_Port%04d.logx": every text the link received and sent, one stamped
// entry a line, in 8-bit text. Several threads write it; each entry is written whole.

#include "framework/core/file.h"
#include "framework/core/semaphore.h"
#include "framework/core/str.h"

#include <atomic>
#include <cstdint>

namespace kelvo::app {

class portLog {
public:
    portLog();
    ~portLog();
    portLog(const portLog&) = delete;
    portLog& operator=(const portLog&) = delete;

    // Opens the log of `port`: a file begun today is continued, any other one begun anew. The
    // start line follows.
    void start(int32_t port);
    // "%02d:%02d:%02d.%03d %8s: %s\r\n" in local time; nothing while the log is not open.
    void entry(const char16_t* tag, const vcore::str& text);
    // The same entry appended to `entries`, for entries made together and written in one piece
    // by write(); nothing while the log is not open.
    void entry(const char16_t* tag, const vcore::str& text, vcore::str& entries) const;
    void write(const vcore::str& entries);
    // The end line, then the file is flushed and closed.
    void end();
    bool opened() const { return _open; }

private:
    bool _write(const vcore::str& text);

    vcore::file _file;
    // Waited for at most 100 ms: an entry never waits long behind another thread's.
    vcore::semaphore _lock{1};
    std::atomic<bool> _open{false};
};

} // namespace kelvo::app
