/*
 * Turns each streamed value into text with a printf format of its own and passes it through
 * write() to the log record, or to standard error when there is none.
 */
#include "strelka/CLive555UsageEnv.h"

#include "strelka/CLogHandler.h"

#include <cstdarg>
#include <cstdio>

// POSIX sockets need no start-up call, so creating an environment cannot fail here.
CLive555UsageEnv* CLive555UsageEnv::createNew(const CLogHandler* record,
                                              BasicTaskScheduler* scheduler)
{
    return new CLive555UsageEnv(record, scheduler);
}

CLive555UsageEnv::CLive555UsageEnv(const CLogHandler* record, BasicTaskScheduler* scheduler)
    : m_record(record)
    , m_scheduler(scheduler)
{
}

// The destructor is private, so an environment is freed through this call; nothing may use it
// afterwards.
void CLive555UsageEnv::reclaim()
{
    delete this;
}

void CLive555UsageEnv::write(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // One branch or the other consumes the argument list, which could not be read twice without a
    // copy.
    if (m_record) {
        m_record->deliver(0, formatLogLine(format, arguments));
    } else {
        std::vfprintf(stderr, format, arguments);
    }
    va_end(arguments);
}

CLive555UsageEnv& CLive555UsageEnv::operator<<(const char* text)
{
    write("%s", text ? text : "(NULL)");
    return *this;
}

CLive555UsageEnv& CLive555UsageEnv::operator<<(int value)
{
    write("%d", value);
    return *this;
}

CLive555UsageEnv& CLive555UsageEnv::operator<<(unsigned value)
{
    write("%u", value);
    return *this;
}

CLive555UsageEnv& CLive555UsageEnv::operator<<(double value)
{
    write("%f", value);
    return *this;
}

CLive555UsageEnv& CLive555UsageEnv::operator<<(void* pointer)
{
    write("%p", pointer);
    return *this;
}

void CLive555UsageEnv::setResultMsg(const char* message)
{
    // A std::string must not be built from null, so null clears the message.
    m_resultMsg = message ? message : "";
}
