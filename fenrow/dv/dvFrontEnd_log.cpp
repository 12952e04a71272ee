// The log "fenrow.log": one line per event, stamped with the time of day and the thread, and
// indented by the nesting of the members that caused it.

#include "fenrow/dv/dvFrontEnd.h"

#include "platform/sys/kernel.h"
#include "platform/sys/systemTime.h"

#include <cstdio>
#include <string>

namespace vvideo {

void dvFrontEnd::log(const char* text, bool optional)
{
    if (!_log.opened() || !text || (optional && !_logging))
        return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[64];
    const int thread = static_cast<int>(GetCurrentThreadId());
    if (_logDepth < 1)
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d[%05d]:  ", now.wHour, now.wMinute, now.wSecond,
                      now.wMilliseconds, thread);
    else
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d[%05d]:%d ", now.wHour, now.wMinute, now.wSecond,
                      now.wMilliseconds, thread, _logDepth);
    std::string line(stamp);
    // One event, one line: the text's own line breaks and tabs go.
    for (const char* c = text; *c; ++c)
        if (*c != '\r' && *c != '\n' && *c != '\t')
            line.push_back(*c);
    line += "\r\n";
    uint32_t written = 0;
    _log.write(line.data(), static_cast<uint32_t>(line.size()), &written);
}

void dvFrontEnd::logBegin()
{
    ++_logDepth;
}

void dvFrontEnd::logEnd()
{
    --_logDepth;
}

} // namespace vvideo
