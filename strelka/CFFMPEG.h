#pragma once

// The live decoder of one H.264 video subsession and its picture publisher. The stream's chunks
// are cut into access units as they arrive; their pictures are numbered in display order as soon
// as that order is certain (CPictureNumbering), which writes the running recording's index right
// away. The units wait on a bounded queue for a decoder thread, which decodes them into BGRA
// pictures; each picture the decoder gives out takes the number its unit was given, whenever it
// comes out, and waits by number for a periodic timer that publishes one picture per frame
// period to the caller's frame callback.
//
// A decoder that cannot keep up falls behind only in what it shows: the queue holds a bounded
// stretch of the stream, and what the decoder could not show in time is skipped up to a key
// picture it can decode from. The recording and its index never wait for it, and the pictures it
// shows keep the numbers the index gives them.

#include "strelka/CAccessUnitParser.h"
#include "strelka/CFrameRateEstimate.h"
#include "strelka/CFrameTiming.h"
#include "strelka/CH264Decoder.h"
#include "strelka/CIndexFile.h"
#include "strelka/CPictureConverter.h"
#include "strelka/CPictureNumbering.h"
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
#include <set>
#include <string>
#include <thread>
#include <utility>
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
    // Decoded pictures waiting for publication: a second and more at 25 frames a second, well
    // above the warm-up's ten. A publisher slower than the stream (one whose rate it has yet to
    // learn) drops the oldest beyond, so neither the delay nor the memory grows.
    static constexpr size_t kMaxQueuedPictures = 32;
    // The period of a stream that says nothing of its timing, until its presentation times do:
    // 25 pictures a second.
    static constexpr double kDefaultPeriod = 40.0;

    // `logHandler` is not owned and must outlive the decoder; `clock` likewise.
    CFFMPEG(CLogHandler* logHandler, bool splitFields,
            CPublisherClock& clock = CPublisherClock::system());
    virtual ~CFFMPEG();
    CFFMPEG(const CFFMPEG&) = delete;
    CFFMPEG& operator=(const CFFMPEG&) = delete;

    // Sets up the decoder; 0, or -1 when it cannot work (then nothing is decoded or published).
    int initCodec();

    // Feeds one chunk and decodes what it completes on the calling thread; returns the number of
    // the last picture queued for publication during the call, or 0. For a caller that decodes
    // on its own thread, which never calls takeChunk.
    uint64_t decode(const uint8_t* data, uint32_t size, uint64_t filePosition, bool updateTiming);

    // Recomputes the publisher's period from the stream's timing and (re)starts the timer.
    void checkTiming(bool force);

    void cleanupDecodedPictures();

    // Takes the stream's next chunk, on the stream's thread: `recorded` when it was appended to
    // the recording at `filePosition`; `presentationTime` in microseconds on the stream's clock,
    // or CAccessUnitParser::kNoTime. The pictures it completes are numbered and go into the open
    // index, and, while `decoding`, its units are queued for the decoder thread. Never waits for
    // the decoder.
    void takeChunk(const uint8_t* data, uint32_t size, uint64_t filePosition, bool decoding,
                   bool recorded = true, int64_t presentationTime = CAccessUnitParser::kNoTime);
    // The parameter sets a recording or the stream begins with (its session description's):
    // they go to the decoder with the next picture and belong to no picture's bytes.
    void takeParameterSetBlock(const uint8_t* data, uint32_t size, bool decoding);

    // Numbers the pictures from 1 again, as a recording that begins here does: the pictures
    // whose first slice comes from the next chunk on. The pictures before are neither indexed
    // into the index opened for it nor published, and neither are the pictures still waiting for
    // publication when the decoder thread gets to the restart.
    void restartNumbering();

    void setFrameCallback(RtspLib::_cbFrame callback, void* user);

    // The running recording's index, which takes the pictures numbered from now on: 0, else the
    // system's error number. Closing numbers the pictures still waiting for their place into it
    // and hands it to the recording closer (CRecordingCloser).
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
    using Numbers = std::vector<std::pair<uint64_t, uint64_t>>;

    struct Packet {
        enum class Kind { Unit, Numbers, Restart };
        Kind kind = Kind::Unit;
        std::vector<uint8_t> data;
        // The picture the unit belongs to; for a restart, the first picture after it.
        uint64_t picture = 0;
        bool key = false;
        // The decoder skipped what came before: it starts afresh at this key picture.
        bool resync = false;
        // A key picture's parameter sets, for a decoder that starts there.
        std::vector<uint8_t> parameterSets;
        int timeBaseNum = 0;
        int timeBaseDen = 0;
        // The numbers pictures were given, by picture.
        Numbers numbers;
    };

    // A picture waiting for its number, as the index will name it.
    struct Unnumbered {
        int pictureType = 0;
        bool recorded = false;
        uint64_t position = 0;
        uint64_t length = 0;
        uint64_t epoch = 0;
    };

    void threadDecode();
    // Returns once the installed gate, if any, is open, or at once when stopping.
    void passGate();
    // Under the index lock: feeds the parser; units go to `onUnit`, numbers to `numbers`.
    void parse(const CAccessUnitParser::Chunk& chunk, const CAccessUnitParser::UnitHandler& onUnit,
               Numbers& numbers);
    // Under the index lock: a complete picture joins the numbering.
    void takePicture(const CAccessUnitParser::Picture& picture, Numbers& numbers);
    void numbered(uint64_t picture, uint64_t number, Numbers& numbers);
    int writeEntryLocked(uint64_t frameNumber, int pictureType, uint64_t position,
                         uint64_t length);
    // On the stream's thread: queues a unit, or skips it while waiting for a key picture.
    void queueUnit(const CAccessUnitParser::Unit& unit);
    void queueNumbers(Numbers numbers, bool restart, uint64_t firstAfter);
    // Under the index lock: logs each picture the decoder skipped, once, by its number.
    void logDropped(const std::vector<uint64_t>& dropped);
    // Under the packet lock: drops queued units up to the newest key picture that has units
    // before it, or all of them when there is none; adds the pictures dropped.
    void skipAhead(std::vector<uint64_t>& dropped);
    // Under the packet lock: drops the queued units and numbers before `before`, keeping the
    // restarts.
    void dropQueued(std::deque<Packet>::iterator before, std::vector<uint64_t>& dropped);

    // The decoder thread's side.
    void takeRestart(const Packet& packet);
    void takeNumbers(const Numbers& numbers);
    void decodeUnit(const uint8_t* data, size_t size, uint64_t picture, int timeBaseNum,
                    int timeBaseDen, bool updateTiming);
    // Handles one decoded frame; false when decoding must stop for this unit.
    bool takeFrame(const AVFrame* frame, int64_t tag, bool updateTiming);
    void queuePictures(uint64_t number, CPictureConverter::Pictures& pictures);

    void restartTimer(unsigned period);
    static void publisherTick(PVOID parameter, BOOLEAN timerOrWaitFired);
    void publish();

    CLogHandler* m_logHandler;
    CPublisherClock& m_clock;

    // Guards the parser, the numbering and the index: chunks, restarts and the index's opening
    // and closing happen in one order.
    std::mutex m_indexLock;
    CAccessUnitParser m_units;
    CPictureNumbering m_numbering;
    std::map<uint64_t, Unnumbered> m_unnumbered;
    // The numbers of the latest pictures, and the skipped pictures still waiting for theirs, to
    // name the pictures the decoder skips.
    static constexpr size_t kRecentNumbers = 256;
    std::map<uint64_t, uint64_t> m_recentNumbers;
    std::set<uint64_t> m_skippedUnnumbered;
    std::unique_ptr<CIndexFile> m_index;
    // The epoch whose pictures go into the index; none while no recording runs.
    static constexpr uint64_t kNoEpoch = ~uint64_t{0};
    uint64_t m_indexEpoch = kNoEpoch;
    // Whether the last chunk taken was for decoding as well.
    bool m_decoding = true;
    CFrameRateEstimate m_presentationRate;
    // The period the presentation times give, 0 while they give none.
    std::atomic<double> m_presentationPeriod{0.0};

    // Access units on their way to the decoder thread, with numbers and restarts among them.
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

    // Used by the decoding thread alone (or by decode(), which has no thread to share with).
    CH264Decoder m_decoder;
    // Converts what the decoder gives, on the same thread; keeps its scaler from frame to frame.
    CPictureConverter m_converter;
    // Pictures the decoder has given out.
    uint64_t m_decodedPictures = 0;
    // Pictures decoded before their number came, and numbers given before their picture came
    // out, by picture.
    std::map<uint64_t, CPictureConverter::Pictures> m_waitingForNumber;
    std::map<uint64_t, uint64_t> m_numberOf;
    // The first picture of the latest restart: what comes out before it belongs to the time
    // before.
    uint64_t m_firstPicture = 0;
    // The latest unit decoded, to let go of numbers whose pictures never came out.
    uint64_t m_latestUnit = 0;
    // The last number queued for publication by the running decode() call.
    uint64_t m_lastQueued = 0;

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

    // The stream's timing as last seen, and the presentation period with it.
    CFrameTiming m_timing;
    double m_timingPeriod = 0.0;
    // The stream's lack of timing is told once.
    bool m_toldNoTiming = false;

    const bool m_splitFields;
    // Always 1 for a live stream.
    const double m_speed = 1.0;
};
