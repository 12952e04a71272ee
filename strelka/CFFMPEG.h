#pragma once

// The live decoder of one H.264 video subsession and its picture publisher. Chunks (start code
// and NAL unit) arrive on a packet queue; a decoder thread parses and decodes them into BGRA
// pictures queued by frame number and writes the index entries of a running recording; a
// periodic timer publishes one picture per frame period to the caller's frame callback.

#include "strelka/CFrameTiming.h"
#include "strelka/CH264Decoder.h"
#include "strelka/CIndexFile.h"
#include "strelka/CPictureConverter.h"
#include "strelka/CPictureRecord.h"
#include "strelka/CPublisherClock.h"
#include "strelka/RtspLibTypes.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;
class CLogHandler;

class CFFMPEG {
public:
    // `logHandler` is not owned and must outlive the decoder; `clock` likewise.
    CFFMPEG(CLogHandler* logHandler, bool splitFields,
            CPublisherClock& clock = CPublisherClock::system());
    virtual ~CFFMPEG();
    CFFMPEG(const CFFMPEG&) = delete;
    CFFMPEG& operator=(const CFFMPEG&) = delete;

    // Sets up parser and decoder; 0, or -1 when the decoder cannot work (then nothing is
    // decoded or published).
    int initCodec();

    // Feeds one chunk; returns the number of the last picture decoded during the call, or 0.
    uint64_t decode(const uint8_t* data, uint32_t size, uint64_t filePosition, bool updateTiming);

    // Recomputes the publisher's period from the stream's timing and (re)starts the timer.
    void checkTiming(bool force);

    void cleanupDecodedPictures();

    // Queues a copy of a chunk for the decoder thread.
    void pushPacket(const uint8_t* data, uint32_t size, uint64_t filePosition);

    // Opens a recording's index (0, else the system's error number). The recording begins
    // with the chunks queued after this call: the decoder numbers its pictures from 1 and
    // indexes them from there. Pictures of the chunks queued before, the one the parser still
    // holds back included, keep the old numbering and are never indexed, and those still
    // waiting for publication when the decoder gets there are dropped: the recording's index
    // holds only pictures the recording has.
    int openRecordingIndex(const std::string& name);

    void setFrameCallback(RtspLib::_cbFrame callback, void* user);

    // An index that takes every picture decoded from now on; 0 for success, else the
    // system's error number.
    int openIndexFile(const std::string& name);
    void closeIndexFile();
    int writeIndexHeader(uint64_t position, uint64_t length);
    int writeIndexEntry(uint64_t frameNumber, int pictureType, uint64_t position,
                        uint64_t length);

    unsigned picturePublisherPeriod() const { return m_PicturePublisherPeriod; }
    // The priority the decoder thread asked for (THREAD_PRIORITY_*), once it runs; 0 before.
    int decoderPriority() const { return m_decoderPriority; }
    // Decoded pictures waiting for publication.
    size_t queuedPictures() const;

protected:
    CLogHandler* logHandler() const { return m_logHandler; }

private:
    struct Packet {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
        uint64_t filePosition = 0;
        // No chunk: the point where a recording begins.
        bool recordingStart = false;
    };

    void threadDecode();
    void beginRecording();
    // Handles one decoded frame; false when decoding must stop for this chunk.
    bool takeFrame(const AVFrame* frame, uint64_t filePosition, uint32_t size, bool updateTiming,
                   uint64_t& result);
    void restartTimer(unsigned period);
    static void publisherTick(PVOID parameter, BOOLEAN timerOrWaitFired);
    void publish();

    CLogHandler* m_logHandler;
    CPublisherClock& m_clock;

    CIndexFile m_indexFile;
    std::mutex m_indexLock;
    // Under the index lock: a recording has begun but the decoder has not reached its start.
    bool m_awaitingRecordingStart = false;

    // The number of the last decoded picture.
    std::atomic<uint64_t> m_frameCounter{0};

    std::deque<Packet> m_packets;
    std::mutex m_packetLock;

    std::atomic<bool> m_running{true};
    std::thread m_decoderThread;
    std::atomic<int> m_decoderPriority{0};

    // Used by the decoding thread alone.
    CH264Decoder m_decoder;
    // Converts what the decoder gives, on the same thread; keeps its scaler from frame to frame.
    CPictureConverter m_converter;

    std::atomic<bool> m_publisherEnabled{true};

    // Guards creating and deleting the timer, so none is created once destruction began.
    std::mutex m_timerLock;
    HANDLE m_timer = nullptr;
    unsigned m_timerResolution = 0;

    // Counter value of the last publication, 0 for none since the timer (re)started.
    int64_t m_lastPublication = 0;
    int64_t m_frequency = 1;

    std::atomic<unsigned> m_PicturePublisherPeriod{0};

    // Pictures still to drop to catch up; under the picture lock.
    int32_t m_skipCount = 0;

    std::atomic<bool> m_ready{false};

    CPictureQueue m_pictures;
    mutable std::mutex m_pictureLock;

    // Under the picture lock.
    RtspLib::_cbFrame m_cbFrame = nullptr;
    void* m_cbFrameUser = nullptr;

    // The stream's timing as last seen.
    CFrameTiming m_timing;

    const bool m_splitFields;
    // Always 1 for a live stream.
    const double m_speed = 1.0;
};
