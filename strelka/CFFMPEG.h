#pragma once

// The live decoder of one H.264 video subsession and its picture publisher. The stream's chunks
// (start code and NAL unit) are cut into access units as they arrive, which numbers their
// pictures and writes the running recording's index right away; the units wait on a bounded
// queue for a decoder thread, which decodes them into BGRA pictures queued by frame number; a
// periodic timer publishes one picture per frame period to the caller's frame callback.
//
// A decoder that cannot keep up falls behind only in what it shows: the queue holds a bounded
// stretch of the stream, and what the decoder could not show in time is skipped up to a key
// picture it can decode from. The recording and its index never wait for it, and the pictures it
// shows keep the numbers the index gives them.

#include "strelka/CAccessUnitParser.h"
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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFrame;
class CLogHandler;

class CFFMPEG {
public:
    // The most of the stream the decoder may lag behind by: 64 access units (2.56 seconds at 25
    // frames per second) and 32 MiB of them. A live picture later than that is of no use to the
    // operator, who marks elements as they happen, so the decoder rather skips ahead; the
    // warm-up's ten pictures of delay and a hiccup of the machine fit well within it. The bytes
    // hold 64 pictures of streams up to about 100 Mbit/s, far above what the encoders send, and
    // bound the memory also when units come as large as a receive buffer.
    static constexpr size_t kMaxQueuedUnits = 64;
    static constexpr size_t kMaxQueuedBytes = size_t{32} << 20;

    // `logHandler` is not owned and must outlive the decoder; `clock` likewise.
    CFFMPEG(CLogHandler* logHandler, bool splitFields,
            CPublisherClock& clock = CPublisherClock::system());
    virtual ~CFFMPEG();
    CFFMPEG(const CFFMPEG&) = delete;
    CFFMPEG& operator=(const CFFMPEG&) = delete;

    // Sets up the decoder; 0, or -1 when it cannot work (then nothing is decoded or published).
    int initCodec();

    // Feeds one chunk and decodes what it completes on the calling thread; returns the number of
    // the last picture decoded during the call, or 0. The index entries of the pictures it
    // completes name the chunk by `filePosition` and `size`. For a caller that decodes on its own
    // thread, which never calls takeChunk.
    uint64_t decode(const uint8_t* data, uint32_t size, uint64_t filePosition, bool updateTiming);

    // Recomputes the publisher's period from the stream's timing and (re)starts the timer.
    void checkTiming(bool force);

    void cleanupDecodedPictures();

    // Takes the stream's next chunk, on the stream's thread: the pictures it completes go into
    // the open index, naming the chunk by `filePosition` (its place in the recording) and `size`,
    // and, while `decoding`, its units are queued for the decoder thread. Never waits for the
    // decoder.
    void takeChunk(const uint8_t* data, uint32_t size, uint64_t filePosition, bool decoding);

    // Numbers the pictures from 1 again from the next chunk on, as a recording that begins there
    // does. The picture still unfinished belongs to the time before: it is neither indexed nor
    // published, and neither are the pictures still waiting for publication when the decoder
    // thread gets to the restart.
    void restartNumbering();

    void setFrameCallback(RtspLib::_cbFrame callback, void* user);

    // The running recording's index, which takes the pictures completed from now on: 0, else the
    // system's error number. Closing hands it to the recording closer (CRecordingCloser).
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
    // Access units, and their bytes, waiting for the decoder thread.
    size_t queuedUnits() const;
    size_t queuedBytes() const;

protected:
    CLogHandler* logHandler() const { return m_logHandler; }

private:
    struct Packet {
        // A unit, or the restart of the numbering (no data).
        bool restart = false;
        std::vector<uint8_t> data;
        // The picture the unit belongs to, as the index numbers it.
        uint64_t picture = 0;
        bool key = false;
        // The decoder skipped what came before: it starts afresh at this key picture.
        bool resync = false;
        // A key picture's parameter sets, for a decoder that starts there.
        std::vector<uint8_t> parameterSets;
        int timeBaseNum = 0;
        int timeBaseDen = 0;
    };

    void threadDecode();
    // Returns once the installed gate, if any, is open, or at once when stopping.
    void passGate();
    // Feeds a chunk to the parser; units go to `onUnit`, completed pictures into the index. The
    // caller holds the index lock, as for writeEntryLocked.
    void parse(const uint8_t* data, uint32_t size, uint64_t filePosition,
               const CAccessUnitParser::UnitHandler& onUnit);
    int writeEntryLocked(uint64_t frameNumber, int pictureType, uint64_t position,
                         uint64_t length);
    // On the stream's thread: queues a unit, or skips it while waiting for a key picture.
    void queueUnit(const CAccessUnitParser::Unit& unit);
    // Logs each picture the decoder skipped, once.
    void logDropped(const std::vector<uint64_t>& dropped);
    // Under the packet lock: drops queued units up to the newest key picture that has units
    // before it, or all of them when there is none; adds the numbers of the pictures dropped.
    void skipAhead(std::vector<uint64_t>& dropped);
    // Under the packet lock: drops the queued units before `before`, keeping the restarts.
    void dropQueued(std::deque<Packet>::iterator before, std::vector<uint64_t>& dropped);
    // Decodes one unit; the number of the last picture it gave, or 0.
    uint64_t decodeUnit(const uint8_t* data, size_t size, int timeBaseNum, int timeBaseDen,
                        bool updateTiming);
    // Handles one decoded frame; false when decoding must stop for this unit.
    bool takeFrame(const AVFrame* frame, bool updateTiming, uint64_t& result);
    void restartTimer(unsigned period);
    static void publisherTick(PVOID parameter, BOOLEAN timerOrWaitFired);
    void publish();

    CLogHandler* m_logHandler;
    CPublisherClock& m_clock;

    // Guards the parser and the index: chunks, restarts and the index's opening and closing
    // happen in one order.
    std::mutex m_indexLock;
    CAccessUnitParser m_units;
    std::unique_ptr<CIndexFile> m_index;
    // Whether the last chunk taken was for decoding as well.
    bool m_decoding = true;

    // The number of the last picture the decoder gave out; used by the decoding thread.
    uint64_t m_frameCounter = 0;

    // Access units on their way to the decoder thread, with restarts among them.
    std::deque<Packet> m_packets;
    mutable std::mutex m_packetLock;
    std::condition_variable m_work;
    size_t m_queuedUnits = 0;
    size_t m_queuedBytes = 0;
    // Units are skipped until a key picture comes: the decoder skipped ahead with none queued, or
    // decoding was off.
    bool m_skipToKey = false;

    // Cleared when the stream is gone: the decoder thread ends.
    bool m_running = true;
    // Set when the stream is gone: no gate holds the decoder thread back, no timer starts.
    std::atomic<bool> m_stopping{false};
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
