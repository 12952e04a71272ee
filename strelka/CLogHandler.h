#pragma once

// Where a component's log lines go: the caller's log callback and its user value, one record per
// facade instance. Components keep a pointer to the record, never a copy, so a callback set
// later still reaches them.

#include "strelka/RtspLibTypes.h"

#include <mutex>
#include <string>

class CLogHandler {
public:
    // Replaces callback and user value together: a line emitted meanwhile sees the old pair or
    // the new one, never a mix.
    void set(RtspLib::_cbLog callback, void* user);

    // Hands one finished line to the callback, if any. No line end is added.
    void deliver(int level, const std::string& text) const;

private:
    mutable std::mutex m_lock;
    RtspLib::_cbLog m_callback = nullptr;
    void* m_user = nullptr;
};

// Emits one line through `handler` (none: the line is dropped). Every component logs here.
void log(const CLogHandler* handler, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The printf-style text of a line, as the callback will see it.
std::string formatLogLine(const char* format, va_list arguments);
