#pragma once

// A stream's usage environment: the RTSP machinery writes its progress and failure messages
// through these output operators, piece by piece, and each piece becomes one log line at
// level 0. The environment also keeps the last result message of a failed operation.

#include <string>

class BasicTaskScheduler;
class CLogHandler;

class CLive555UsageEnv {
public:
    // `record` may be null: the pieces then go to standard error. `scheduler` is the stream's
    // event loop, if it has one. Neither is owned; both must outlive the environment. The
    // caller frees the environment with reclaim().
    static CLive555UsageEnv* createNew(const CLogHandler* record,
                                       BasicTaskScheduler* scheduler = nullptr);
    void reclaim();

    BasicTaskScheduler* taskScheduler() const { return m_scheduler; }

    CLive555UsageEnv(const CLive555UsageEnv&) = delete;
    CLive555UsageEnv& operator=(const CLive555UsageEnv&) = delete;

    CLive555UsageEnv& operator<<(const char* text);
    CLive555UsageEnv& operator<<(int value);
    CLive555UsageEnv& operator<<(unsigned value);
    CLive555UsageEnv& operator<<(double value);
    CLive555UsageEnv& operator<<(void* pointer);

    void setResultMsg(const char* message);
    const char* getResultMsg() const { return m_resultMsg.c_str(); }

private:
    CLive555UsageEnv(const CLogHandler* record, BasicTaskScheduler* scheduler);
    ~CLive555UsageEnv() = default;

    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const CLogHandler* m_record;
    BasicTaskScheduler* m_scheduler;
    std::string m_resultMsg;
};
