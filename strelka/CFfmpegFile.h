#pragma once

// The file player: plays back a recording (an .h264 stream and its .idx index) forwards or
// backwards at any speed, once or in a loop, and stops on single pictures. The recording is cut
// into access units as the live decoder cut the stream, and each picture the decoder gives out
// takes the number of the index entry that names its bytes. A read thread reads ahead and keeps
// a bounded queue of decoded pictures; a seek finds a key picture through the index and decodes
// from there, with the parameter sets in force, until its picture comes out, leaving the rest to
// the steps and the playing that follow; a periodic timer publishes one picture per frame period.
//
// The facade calls every operation under its player lock, so operations never overlap one
// another; they do overlap the read thread and the publisher's ticks.

#include "strelka/CAccessUnitParser.h"
#include "strelka/CFrameTiming.h"
#include "strelka/CH264Decoder.h"
#include "strelka/CIndexFile.h"
#include "strelka/CIndexPositions.h"
#include "strelka/CPictureConverter.h"
#include "strelka/CPictureRecord.h"
#include "strelka/CPublisherClock.h"
#include "strelka/CRecordingChunker.h"
#include "strelka/RtspLibTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct AVFrame;
class CLogHandler;

struct CFfmpegFileTuning {
    // Memory the read-ahead may fill with decoded pictures. It never holds back fewer than a
    // group of pictures plus one, which a backward loop needs.
    size_t readAheadBudget = size_t{256} << 20;
    // How long stopping the read thread waits for it.
    std::chrono::milliseconds readThreadStopWait{23000};
};

class CFfmpegFile {
public:
    // Options of a seek, combined with |.
    enum SeekOption : unsigned {
        // Deliver the target picture through the frame callback.
        SEEK_SHOW = 1u << 0,
        // Empty the picture queue first.
        SEEK_CLEAR = 1u << 1,
        // Act even when not paused.
        SEEK_FORCE = 1u << 2,
        // Drop the pictures decoded before the target.
        SEEK_TRIM = 1u << 3,
        // Let the decode step update the timing.
        SEEK_TIMING = 1u << 4,
    };

    // No frame: the current frame outside a loop.
    static constexpr uint64_t kNoFrame = ~uint64_t{0};
    // The frame period of a recording that says nothing of its timing: 25 pictures a second.
    static constexpr double kDefaultPeriod = 40.0;

    using Tuning = CFfmpegFileTuning;

    // `logHandler` and `clock` are not owned and must outlive the player.
    CFfmpegFile(CLogHandler* logHandler, bool splitFields,
                CPublisherClock& clock = CPublisherClock::system(), const Tuning& tuning = {});
    ~CFfmpegFile();
    CFfmpegFile(const CFfmpegFile&) = delete;
    CFfmpegFile& operator=(const CFfmpegFile&) = delete;

    // Set before the open; frame pictures and status messages go there.
    void setCallbacks(RtspLib::_cbFrame frameCallback, void* frameUser,
                      RtspLib::_cbStatus statusCallback, void* statusUser);

    // Results are RtspLib::_eRetCodes values.
    int playFileOpen(const char* fileName);
    int playFileSeek(uint64_t frame, unsigned options);

    // Transport.
    int playFilePlaySequence(uint64_t start, uint64_t stop, bool loop);
    int playFilePause();
    int playFileResume();
    int playFileSpeed(double speed);
    int playFileNextPicture();
    int playFilePreviousPicture();

    // Views for diagnostics and tests.
    unsigned picturePublisherPeriod() const { return m_PicturePublisherPeriod; }
    // Distinct frames in the picture queue (both fields of a frame count once).
    size_t queuedFrames() const;
    // How many frames the read thread keeps queued before it waits.
    uint64_t readAheadLimit() const;
    // Bytes of one decoded frame as the queue holds it; 0 before the first.
    size_t frameBytes() const { return m_frameBytes; }
    // Pictures the decoder has put out since the open.
    uint64_t picturesDecoded() const { return m_picturesDecoded; }
    // The most bytes of decoded pictures held at once (queued, waiting in a seek, or kept by
    // the decoder) since the last call; the next count starts from what is held now.
    size_t takeMostPictureBytes() { return m_decoder.takeMostPictureBytes(); }

private:
    // What a loop pass of the read thread leaves to do.
    enum class LoopPass { Read, NextPass, Idle };
    enum class Delivery { Delivered, NoCopy, NoCallback };

    // CFfmpegFile.cpp
    bool startReadThread();
    bool stopReadThread();
    // A fresh decoder and parser, reading from somewhere else in the recording.
    void resetDecoder();
    // The decode step: cuts a chunk of the recording into access units, decodes them, queues
    // what comes out and answers the last number queued, 0 for none. The caller holds the
    // decoder lock.
    uint64_t decodeChunk(const CRecordingChunker::Chunk& chunk, bool updateTiming);
    // Parameter sets for what follows, part of no picture's bytes.
    void decodeParameterSets(const std::vector<uint8_t>& sets);
    // Hands over the pictures the decoder holds back at the end of the recording.
    uint64_t drainDecoder(bool updateTiming);
    bool takeFrame(const AVFrame* frame, int64_t tag, bool updateTiming, uint64_t& result);
    void estimateGroupOfPictures();
    void sendStatus(RtspLib::_eSTATUS_MSG message, RtspLib::_uStatusVal* value = nullptr);
    void clearSequence();

    // CFfmpegFile_transport.cpp
    // Whether the picture a step forward shows is decoded; the caller holds the decoder lock.
    bool nextIsQueued();
    void nextInLoop();

    // CFfmpegFile_queue.cpp: each takes the picture lock itself unless it says otherwise.
    void cleanupDecodedPictures();
    void removePicturesAbove(uint64_t frame);
    void removePicturesBelow(uint64_t frame);
    bool isQueued(uint64_t frame) const;
    // The caller holds the picture lock.
    size_t queuedFramesLocked() const;
    // Hands a queued picture to the frame callback, converted for it; the caller holds the
    // picture lock, so the picture stays while the callback reads it.
    void deliverQueued(const CPictureRecord& picture);
    // Takes a picture out of the queue; the caller holds the picture lock.
    std::unique_ptr<CPictureRecord> takePicture(CPictureQueue::iterator picture);
    // Hands a copy of a picture that left the queue to the frame callback, outside every lock.
    Delivery deliverCopy(const CPictureRecord& picture);
    // The picture's BGRA pixels in rows of width * 4 bytes, as the frame callback takes them,
    // in memory the calling thread uses again for its next delivery (the callback never keeps
    // what it is handed); null when memory is short or the scaler refused it.
    class deliveryBuffer;
    unsigned char* packedPixels(const CPictureRecord& picture, deliveryBuffer& buffer);

    // CFfmpegFile_read.cpp
    void threadReadFile();
    LoopPass loopPass(bool& reading);
    void readStep();
    // Hands the decoder the next chunk of the recording; true when there was one. The caller
    // holds the decoder lock.
    bool readChunk();
    void waitForSeek(uint64_t generation);
    void idle();
    bool queueFull() const;
    // The latest seek's group decoded to no picture; the caller holds the decoder lock.
    bool decodedNothing() const;

    // CFfmpegFile_seek.cpp
    // A seek that decodes on past its target, through picture `through`, keeping what it
    // decodes from the target on: a backward loop fills its queue a group at a time.
    int playFileSeekThrough(uint64_t frame, uint64_t through, unsigned options);
    int seek(uint64_t frame, uint64_t through, unsigned options);
    int decodeGroup(uint64_t frame, uint64_t through, unsigned options, uint64_t& groupStart);
    // How decoding from a key picture ended.
    enum class Decoded { Shown, NotShown, SeekFailed, ReadFailed };
    // Decodes from the key picture whose bytes begin at `from` (picture `groupStart`), with the
    // block's and the recording's parameter sets in force there, a chunk at a time as the read
    // thread does, until picture `through` has come out or no picture up to it can come any
    // more; leaves the recording at the first byte not handed over, where the read thread goes
    // on. Shown when picture `frame` came out. The caller holds the decoder lock.
    Decoded decodeFrom(uint64_t from, uint64_t groupStart, const std::vector<uint8_t>& block,
                       uint64_t frame, uint64_t through, bool timing);
    // Whether a decoder starting at the entry's picture shows the picture `distance` numbers on:
    // an I-picture or an IDR picture, after which every picture is whole, or a recovery point
    // whose pictures are whole by then. The caller holds the decoder lock.
    enum class Start { None, Key, RecoveryPoint };
    Start startsGroup(const CIndexEntry& entry, uint64_t distance);
    // The sequence and picture parameter sets last sent before `position` in the recording, each
    // behind a start code. The caller holds the decoder lock.
    std::vector<uint8_t> parameterSetsBefore(uint64_t position);
    // Whether the latest seek's group still has bytes the decoder has not had: the pictures a
    // seek leaves undecoded come from there. The caller holds the decoder lock.
    bool owesPictures() const;
    // While paused: decodes on through the rest of the latest seek's group until `enough` holds
    // (asked after each chunk) or the group is done, so single-frame steps find the pictures of
    // the group the seek did not decode.
    void decodeOwed(const std::function<bool()>& enough);
    int pickTarget(uint64_t frame, uint64_t groupStart, unsigned options);
    // Shows a picture a seek picked (queued; under the picture lock), and in a loop plays on
    // from it.
    void showPicked(const CPictureRecord& picture, uint64_t number);
    // Moves the staged pictures into the queue; the caller holds the picture lock.
    void mergeStaged();
    bool readRecording(uint64_t position, uint64_t length, std::vector<uint8_t>& bytes);
    int64_t recordingSize();
    void seekHappened();

    // CFfmpegFile_publisher.cpp
    void checkTiming(bool force);
    // Period 0 only deletes the timer: there is nothing to time yet.
    void restartTimer(unsigned period);
    void startTimerIfStopped();
    void deleteTimer();
    static void publisherTick(PVOID parameter, BOOLEAN timerOrWaitFired);
    void publish();

    CLogHandler* m_logHandler;
    CPublisherClock& m_clock;
    const Tuning m_tuning;

    CIndexFile m_indexFile;
    // The pictures the index names, by where their bytes begin; under the decoder lock.
    CIndexPositions m_positions{m_indexFile};
    // The highest number the decoder gave out since the latest seek, and the one it is expected
    // to give out next; under the decoder lock.
    uint64_t m_highestOut = 0;
    uint64_t m_expectedNumber = 1;
    // The latest seek's target came out.
    bool m_targetOut = false;
    uint64_t m_seekTarget = 0;
    // Units with a slice decoded since the latest seek began decoding.
    uint64_t m_unitsDecoded = 0;
    // The picture last delivered by a single-frame step; 0 for none.
    std::atomic<uint64_t> m_lastShownFrame{0};
    std::atomic<uint64_t> m_sequenceStart{0};
    std::atomic<uint64_t> m_sequenceStop{0};
    std::atomic<bool> m_loop{false};
    // In a loop, the frame the publisher delivers next.
    std::atomic<uint64_t> m_currentFrame{kNoFrame};
    // The result of the latest decode call.
    std::atomic<uint64_t> m_lastDecodedFrame{0};

    // Under the decoder lock.
    CH264Decoder m_decoder;
    CAccessUnitParser m_units;
    // The decoder gave out what it held back at the end of the recording.
    bool m_drained = false;
    // The decoder was fed since it was set up: a seek that decodes sets it up afresh.
    bool m_decoderUsed = false;
    // The parameter sets the recording holds, by where they lie, found by reading it up to
    // m_setsScanned once; under the decoder lock.
    struct ParameterSet {
        uint64_t position = 0;
        bool sequence = false;
        uint32_t id = 0;
        std::vector<uint8_t> nal;
    };
    std::vector<ParameterSet> m_parameterSets;
    // The latest of each kind and id found: a set sent again unchanged is not kept twice.
    std::map<std::pair<bool, uint32_t>, std::vector<uint8_t>> m_latestSets;
    uint64_t m_setsScanned = 0;
    CRecordingChunker m_setScanner;
    // A seek's pictures wait here until it has picked its target, so the publisher never takes
    // one the seek is about to drop; under the decoder lock. A seek that drops the pictures
    // before its target keeps only the last of them while it decodes (the one shown when the
    // target never comes), so it holds no more than the pictures it will keep.
    bool m_staging = false;
    bool m_stagingTrims = false;
    uint64_t m_stagingTarget = 0;
    CPictureQueue m_staged;
    // The pictures dropped that way, in order: the seek's walk through the queue still tells of
    // each where it would have dropped it.
    std::vector<CPictureKey> m_droppedEarly;

    // Queued pictures stay in the decoder's format until they are shown: a seek or the
    // read-ahead holds a group of decoded pictures, never a group of BGRA ones. The publisher's
    // ticks, the single-frame steps and the decode step all use the converter, one at a time.
    CPictureConverter m_converter;
    std::mutex m_convertLock;

    std::atomic<bool> m_publisherEnabled{true};
    // Guards creating and deleting the timer, so none is created once destruction began.
    std::mutex m_timerLock;
    HANDLE m_timer = nullptr;
    bool m_closing = false;
    unsigned m_timerResolution = 0;
    std::atomic<unsigned> m_PicturePublisherPeriod{0};

    CPictureQueue m_pictures;
    mutable std::recursive_mutex m_pictureLock;
    // Bytes of one decoded frame as the decoder holds it, for the read-ahead's budget; 0 before
    // the first.
    std::atomic<size_t> m_frameBytes{0};
    std::atomic<uint64_t> m_picturesDecoded{0};

    // Under the picture lock.
    RtspLib::_cbFrame m_cbFrame = nullptr;
    void* m_cbFrameUser = nullptr;
    RtspLib::_cbStatus m_cbStatus = nullptr;
    void* m_cbStatusUser = nullptr;

    // Read and positioned under the decoder lock.
    FILE* m_file = nullptr;
    // Cuts the recording into chunks for the read thread, the steps and the seek alike; under the
    // decoder lock. Its end is reached once everything up to the end of the file was handed
    // over; a seek starts it afresh.
    CRecordingChunker m_chunker;
    // Where the key picture after the latest seek's group begins in the recording: the steps
    // that follow the seek decode up to it. 0 after a failed seek.
    uint64_t m_groupEnd = 0;

    std::thread m_readThread;
    std::atomic<bool> m_stopReading{false};
    // Wakes the read thread for a stop or a seek, and tells a stop that the thread ended.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_readFinished = true;
    // Counts seeks: a seek ends the read thread's wait at the end of the file.
    std::atomic<uint64_t> m_seekGeneration{0};

    mutable std::recursive_mutex m_decoderLock;

    std::atomic<bool> m_paused{true};

    // The stream's timing as last seen; under the decoder lock. A recording without timing is
    // played at 25 pictures a second, which is told once.
    CFrameTiming m_timing;
    bool m_toldNoTiming = false;
    const bool m_splitFields;
    // Its magnitude divides the frame period, its sign gives the direction.
    std::atomic<double> m_speed{1.0};
    std::atomic<uint64_t> m_MaxPreDecodedPix{5};
    // Distance between the first two I-pictures.
    std::atomic<uint64_t> m_GopLength{1};
};
