#pragma once

// The live decoder of one H.264 video subsession and its picture publisher. Chunks (start code
// and NAL unit) arrive on a packet queue; a decoder thread parses and decodes them into BGRA
// pictures queued by frame number and writes the index entries of a running recording; a
// periodic timer publishes one picture per frame period to the caller's frame callback.
//
// A recording's start and stop travel on the packet queue among the chunks, each with the
// recording's own number, so the decoder indexes every picture into the recording whose
// chunks made it, however far it lags behind the stream.

#include "strelka/CFrameTiming.h"
#include "strelka/CH264Decoder.h"
#include "strelka/CIndexFile.h"
#include "strelka/CPictureConverter.h"
#include "strelka/CPictureRecord.h"
#include "strelka/CPublisherClock.h"
#include "strelka/RtspLibTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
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

    // Opens the index of a recording that begins behind every chunk queued so far, and queues
    // that beginning for the decoder: from there it numbers its pictures from 1 and indexes
    // them into this recording. The picture the parser still holds back then, and those still
    // waiting for publication, belong to the time before and are dropped. 0 and the
    // recording's number in `number`, else the system's error number.
    int openRecordingIndex(const std::string& name, uint64_t& number);
    // Queues the recording's end behind every chunk queued so far and returns: the decoder
    // indexes every picture it still gets from the recording's chunks, then closes the index.
    void closeRecordingIndex(uint64_t number);
    // Writes the header of a recording's index; 0, or 4 when nothing was written.
    int writeRecordingHeader(uint64_t number, uint64_t position, uint64_t length);

    void setFrameCallback(RtspLib::_cbFrame callback, void* user);

    // An index that takes every picture decoded from now on, for a caller that decodes on its
    // own thread; 0 for success, else the system's error number. The header and entry writes
    // below go to it.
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
    enum class PacketKind { Chunk, RecordingStart, RecordingStop };

    struct Packet {
        std::unique_ptr<uint8_t[]> data;
        uint32_t size = 0;
        uint64_t filePosition = 0;
        PacketKind kind = PacketKind::Chunk;
        // The recording a start or a stop belongs to.
        uint64_t recording = 0;
    };

    void threadDecode();
    // Returns once the installed gate, if any, is open, or at once when only finishing.
    void passGate();
    // Queues a recording's start or stop behind the chunks queued so far.
    void queueMarker(PacketKind kind, uint64_t number);
    // The decoder reached a recording's start or stop.
    void beginRecording(uint64_t number);
    void endRecording(uint64_t number);
    // Creates an index and enters it under a new recording number; 0, else the system's error
    // number.
    int addIndex(const std::string& name, uint64_t& number);
    // Under the index lock: closes and forgets a recording's index.
    void dropIndex(uint64_t number);
    // Handles one decoded frame; false when decoding must stop for this chunk.
    bool takeFrame(const AVFrame* frame, uint64_t filePosition, uint32_t size, bool updateTiming,
                   uint64_t& result);
    void restartTimer(unsigned period);
    static void publisherTick(PVOID parameter, BOOLEAN timerOrWaitFired);
    void publish();

    // At the process's end: every decoder indexes what the recordings stopped so far still
    // need, within a bound.
    static void finishStoppedRecordings();
    void registerForExit();
    void unregisterForExit();

    CLogHandler* m_logHandler;
    CPublisherClock& m_clock;

    // The open indexes by recording number, each from its opening until the decoder passes
    // the recording's stop; under the index lock, which guards every index write.
    std::map<uint64_t, std::unique_ptr<CIndexFile>> m_indexes;
    std::mutex m_indexLock;
    uint64_t m_lastRecording = 0;
    // The recording whose pictures the decoder indexes now, 0 for none; changed under the
    // index lock.
    std::atomic<uint64_t> m_indexing{0};

    // The number of the last decoded picture.
    std::atomic<uint64_t> m_frameCounter{0};

    std::deque<Packet> m_packets;
    std::mutex m_packetLock;
    // Starts and stops on the queue that the decoder has not passed yet; under the packet
    // lock. The decoder tells of each stop it passed.
    uint64_t m_queuedStarts = 0;
    uint64_t m_queuedStops = 0;
    std::condition_variable m_stopPassed;

    // Cleared when the stream is gone: the decoder then decodes only what a recording still
    // needs, and ends.
    std::atomic<bool> m_running{true};
    // Set when the stream is gone or the process ends: what is left to decode is only indexed,
    // never shown, and no gate holds it back.
    std::atomic<bool> m_finishing{false};
    bool m_hasDecoderThread = false;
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
