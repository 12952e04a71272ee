#pragma once

// Where a component's log lines go: the caller's log callback and its user value, one record per
// facade instance. Components keep a pointer to the record, never a copy, so a callback set
// later still reaches them.

#include "strelka/RtspLibTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class CLogHandler {
public:
    // Lines emitted while no callback is set are kept for the next one, the first of them up to
    // these bounds: a caller that sets its callback after it started a stream still sees how the
    // stream began. Later lines beyond the bounds are counted, and the count is told after the kept
    // ones.
    static constexpr size_t keptLines = 256;
    static constexpr size_t keptBytes = 64 * 1024;

    // Replaces callback and user value together: a line emitted meanwhile sees the old pair or
    // the new one, never a mix. A callback receives the kept lines here, on the calling thread,
    // before any line emitted after them.
    void set(RtspLib::_cbLog callback, void* user);

    // Hands one finished line to the callback; without one the line is kept. No line end is added.
    void deliver(int level, const std::string& text) const;

private:
    struct Line {
        int level;
        std::string text;
    };

    // Keeps a line for the next callback, within the bounds; under m_lock.
    void keep(int level, const std::string& text) const;
    // The next kept line for the callback, or the count of the dropped ones; false when none is
    // left. Under m_lock.
    bool takeKept(Line& line) const;

    mutable std::mutex m_lock;
    RtspLib::_cbLog m_callback = nullptr;
    void* m_user = nullptr;
    // Kept lines are part of where the lines go, not of what the record is: a const record keeps
    // them too.
    mutable std::deque<Line> m_kept;
    mutable size_t m_keptSize = 0;
    mutable uint64_t m_dropped = 0;
    // While set() hands the kept lines over, new lines join them, so the callback sees every line
    // in the order it was emitted.
    mutable bool m_handingOver = false;
};

// Emits one line through `handler` (none: the line is dropped). Every component logs here.
void log(const CLogHandler* handler, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The printf-style text of a line, as the callback will see it.
std::string formatLogLine(const char* format, va_list arguments);
