#pragma once

// The sink of one H.264 video subsession. Each NAL unit from the source becomes a chunk (start
// code and unit) that is appended to the recording while one runs and handed to the live
// decoder with its presentation time, which numbers and indexes the pictures it completes at
// once and queues them for decoding while decoding is on. It owns the recording's stream file
// and opens and closes the index with it.

#include "strelka/CFFMPEG.h"
#include "strelka/MediaSink.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class CLive555H264VideoFileSink : public MediaSink, public CFFMPEG {
public:
    // The receive buffer the controller gives every sink: 5 MB hold the largest pictures of the
    // encoders in use.
    static constexpr unsigned kReceiveBufferSize = 5242880;

    // `sPropParameterSetsStr` is the subsession's "sprop-parameter-sets" attribute (copied).
    // `logHandler` and `clock` are not owned and must outlive the sink. Null when the sink
    // cannot be made.
    static CLive555H264VideoFileSink* createNew(CLive555UsageEnv& env,
                                                const char* sPropParameterSetsStr,
                                                unsigned bufferSize, CLogHandler* logHandler,
                                                bool splitFields,
                                                CPublisherClock& clock = CPublisherClock::system());
    ~CLive555H264VideoFileSink() override;

    // 0, 9 when the stream file or its index cannot be created, or 10 when the name's
    // extension is not "h264". A recording that runs is stopped first.
    int recordingStart(const char* fileName);
    // Ends the recording, complete and indexed, whatever the decoder's lag; its files are
    // closed off the calling thread.
    int recordingStop();

    void setDecoding(bool on) { m_decoding = on; }
    bool decoding() const { return m_decoding; }

protected:
    bool continuePlaying() override;

private:
    CLive555H264VideoFileSink(CLive555UsageEnv& env, const char* sPropParameterSetsStr,
                              unsigned bufferSize, CLogHandler* logHandler, bool splitFields,
                              CPublisherClock& clock);

    static void afterGettingFrame(void* clientData, unsigned frameSize,
                                  unsigned numTruncatedBytes, int64_t presentationTime);
    void afterGettingFrame(unsigned frameSize, unsigned numTruncatedBytes,
                           int64_t presentationTime);
    void takeParameterSets();
    // Appends the work buffer's first `size` bytes to the recording; returns their position.
    uint64_t record(size_t size);
    // Under the sink lock: ends the recording, whatever a previous start left open, and hands
    // its files to the recording closer.
    void closeRecording();

    std::string m_sPropParameterSetsStr;
    // False until the parameter-set block has gone out; false again at each recording start.
    bool m_firstFrame = false;
    std::vector<unsigned char> m_receiveBuffer;
    // Serialises frames against recording starts and stops.
    std::mutex m_sinkLock;
    bool m_recording = false;
    FILE* m_file = nullptr;
    std::vector<unsigned char> m_workBuffer;
    std::atomic<bool> m_decoding{true};
};
