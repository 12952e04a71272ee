#include "strelka/CLogHandler.h"

#include <cstdio>
#include <vector>

namespace {

// Builds the argument list that goes with the format "%s".
void callWithText(RtspLib::_cbLog callback, void* user, int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    callback(user, level, format, arguments);
    va_end(arguments);
}

} // namespace

void CLogHandler::set(RtspLib::_cbLog callback, void* user)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_callback = callback;
    m_user = user;
}

void CLogHandler::deliver(int level, const std::string& text) const
{
    RtspLib::_cbLog callback;
    void* user;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        callback = m_callback;
        user = m_user;
    }
    // The callback runs outside the lock: callers log from many threads at once.
    if (callback)
        callWithText(callback, user, level, "%s", text.c_str());
}

std::string formatLogLine(const char* format, va_list arguments)
{
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return {};
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    return std::string(text.data(), static_cast<size_t>(length));
}

void log(const CLogHandler* handler, int level, const char* format, ...)
{
    if (!handler)
        return;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatLogLine(format, arguments);
    va_end(arguments);
    handler->deliver(level, text);
}
