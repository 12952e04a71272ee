#pragma once

#include "framework/core/file.h"
#include "framework/core/semaphore.h"
#include "framework/core/winthread.h"

#include <atomic>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <string>

// The log of an RTSP replay plug-in instance: one file a day in the working directory, one line
// per event of the plug-in and per line the RTSP library hands over. Lines come from any thread
// (the host's, the library's pool and start threads) and must never wait for the disk there, so
// each is stamped and queued, and the writer thread (this object's thread) writes them in the
// order they were queued.
class pluginLog : public vwin::winthread {
public:
    // The room of one formatted message, terminator included.
    static constexpr size_t messageRoom = 2048;
    // The room of one line of the library, terminator included.
    static constexpr size_t libraryLineRoom = 256;

    // Nothing is opened yet; the level is 10 until the plug-in reads its setting.
    pluginLog();
    // Ends the log as closeLog() does.
    ~pluginLog() override;

    // Opens "<prefix>_<year><month><day>.log" (today, local time) in the working directory,
    // keeping what is there, and writes the start line with the current level directly. A file
    // that cannot be opened leaves a log that writes nothing.
    void openLog(const char16_t* prefix);
    // Starts the writer thread.
    void startWriter() { start(); }
    // Ends the writer: it is told to stop, woken and waited for; whatever is still queued is
    // written; then the file is closed. Later lines are dropped.
    void closeLog();

    void setLogLevel(int level) { m_logLevel = level; }
    int logLevel() const { return m_logLevel; }

    // Stamps the text with the local time of day and queues it; never waits for the file.
    void log(const char16_t* text);
    // Formats (wide format, "%s" taking wide text) into a message of its own and logs it; a longer
    // message is cut to messageRoom - 1 characters.
    void logFormat(const char16_t* format, ...);
    // Writes the bytes straight into the file, without stamp or line end, between whole lines.
    void writeDirect(const char* bytes);

    // The library's log callback; `user` is the pluginLog (not owned). Lines above the level
    // are dropped; longer ones are cut to libraryLineRoom - 1 characters.
    static void onLog(void* user, int level, const char* format, va_list arguments);

protected:
    // The writer.
    void run() override;

private:
    // Writes the queued lines, oldest first; false when the queue could not be reached.
    void writeQueued();
    void writeLine(const std::string& line);

    vcore::file m_logFile;
    std::atomic<int> m_logLevel{10};
    // Newest line at the front, oldest at the back.
    std::deque<std::string> m_queue;
    vcore::semaphore m_queueLock;
    // Released after every insertion; a release while it is set is lost, which is harmless
    // because the writer empties the whole queue each time it wakes.
    vcore::semaphore m_wake{1, 1};
    std::atomic<bool> m_ending{false};
    std::atomic<bool> m_closed{false};
    // Keeps the direct writes and the writer's lines whole.
    std::mutex m_fileLock;
};
