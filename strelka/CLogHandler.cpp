/*
 * Passes finished lines to the callback, or queues them until set() brings one and empties the
 * queue through it. m_lock guards the callback pair, the queue and the hand-over flag, but the
 * callback itself runs unlocked. While the flag is set, deliver() queues its lines and the loop in
 * set() picks them up.
 */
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
    std::unique_lock<std::mutex> guard(m_lock);
    m_callback = callback;
    m_user = user;
    // A hand-over under way goes on with the new pair.
    if (!callback || m_handingOver)
        return;
    m_handingOver = true;
    Line line;
    // Stops early when the callback is taken away meanwhile: the rest waits for the next one.
    while (m_callback && takeKept(line)) {
        // Copied under the lock because another set() may replace the pair while the callback
        // runs; the next round reads it afresh.
        const RtspLib::_cbLog to = m_callback;
        void* toUser = m_user;
        // The callback may log in turn, which takes m_lock again; such a line joins the queue.
        guard.unlock();
        callWithText(to, toUser, line.level, "%s", line.text.c_str());
        guard.lock();
    }
    // Cleared under the same lock hold that ended the loop, so no line can slip into the queue in
    // between.
    m_handingOver = false;
}

void CLogHandler::deliver(int level, const std::string& text) const
{
    RtspLib::_cbLog callback;
    void* user;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_callback || m_handingOver) {
            keep(level, text);
            return;
        }
        callback = m_callback;
        user = m_user;
    }
    // The callback runs outside the lock: callers log from many threads at once.
    callWithText(callback, user, level, "%s", text.c_str());
}

void CLogHandler::keep(int level, const std::string& text) const
{
    // m_keptSize stays within keptBytes, so the subtraction cannot wrap. With 65000 of 65536 bytes
    // kept, a line of 600 bytes is only counted.
    if (m_kept.size() >= keptLines || text.size() > keptBytes - m_keptSize) {
        ++m_dropped;
        return;
    }
    m_kept.push_back({level, text});
    m_keptSize += text.size();
}

bool CLogHandler::takeKept(Line& line) const
{
    if (!m_kept.empty()) {
        line = std::move(m_kept.front());
        m_kept.pop_front();
        m_keptSize -= line.text.size();
        return true;
    }
    if (!m_dropped)
        return false;
    char text[96];
    std::snprintf(text, sizeof text, "CLogHandler::set() -> %llu earlier lines dropped!\n",
                  static_cast<unsigned long long>(m_dropped));
    line = {10, text};
    m_dropped = 0;
    return true;
}

std::string formatLogLine(const char* format, va_list arguments)
{
    va_list measure;
    // Measuring uses up its argument list, so it works on a copy and leaves the original for the
    // second pass.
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
