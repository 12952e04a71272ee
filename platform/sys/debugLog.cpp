/*
 * Writes diagnostics to standard error for the areas VDEBUG names, testing each call's area
 * against a list read once, before anything is formatted.
 */
#include "platform/sys/debugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {

// Read once: the environment of a station does not change while it runs.
const std::string& enabledAreas()
{
    // Commas at both ends let whole names match: "user,gdi" becomes ",user,gdi,", so "gd" is not
    // found.
    static const std::string areas = [] {
        const char* v = std::getenv("VDEBUG");
        return std::string(",") + (v ? v : "") + ",";
    }();
    return areas;
}

} // namespace

bool debugEnabled(const char* area)
{
    const std::string& areas = enabledAreas();
    // An unset or empty variable leaves just the two commas.
    if (areas.size() <= 2)
        return false;
    if (areas.find(",all,") != std::string::npos)
        return true;
    return areas.find(std::string(",") + area + ",") != std::string::npos;
}

void debugLog(const char* area, const char* format, ...)
{
    if (!debugEnabled(area))
        return;
    // Keeps the separate writes of one line together between threads.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::fprintf(stderr, "[%s] ", area);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    if (!*format || format[std::strlen(format) - 1] != '\n')
        std::fputc('\n', stderr);
}

} // namespace platform
