#pragma once

// A FramedSource fed from any thread: NAL units arrive as the network delivers them, wait in
// a queue, and reach the sink one at a time on the stream's event loop. The end of the stream
// closes the source once the queue is empty.

#include "strelka/FramedSource.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class BasicTaskScheduler;

class CNalUnitSource : public FramedSource {
public:
    // Units waiting for a sink that does not take them (the stream's loop has stopped) are
    // dropped beyond this, as a full socket buffer drops packets.
    static constexpr size_t kMaxQueuedBytes = size_t{64} << 20;

    // `scheduler` is not owned and must outlive the source.
    explicit CNalUnitSource(BasicTaskScheduler& scheduler)
        : m_scheduler(scheduler)
    {
    }
    CNalUnitSource(const CNalUnitSource&) = delete;
    CNalUnitSource& operator=(const CNalUnitSource&) = delete;

    // On the event loop.
    void getNextFrame(std::vector<unsigned char>& to, afterGettingFunc afterGetting,
                      void* afterGettingClientData, onCloseFunc onClose,
                      void* onCloseClientData) override;
    void stopGettingFrames() override;

    // From any thread. One unit without start code, with its presentation time in microseconds.
    void pushUnit(const uint8_t* data, size_t size,
                  int64_t presentationTime = kNoPresentationTime);
    // A byte stream of units behind start codes (00 00 01 or 00 00 00 01), one or several, all
    // of one presentation time; bytes without any start code count as one unit.
    void pushUnits(const uint8_t* data, size_t size,
                   int64_t presentationTime = kNoPresentationTime);
    void endOfStream();

private:
    struct Queued {
        std::vector<uint8_t> bytes;
        int64_t presentationTime = kNoPresentationTime;
    };

    // Under m_lock.
    void queue(const uint8_t* data, size_t size, int64_t presentationTime);
    void scheduleDelivery();
    void deliver();

    BasicTaskScheduler& m_scheduler;
    std::mutex m_lock;
    std::deque<Queued> m_units;
    size_t m_queuedBytes = 0;
    bool m_ended = false;
    bool m_deliveryPosted = false;
    std::vector<unsigned char>* m_to = nullptr;
    afterGettingFunc m_afterGetting = nullptr;
    void* m_afterGettingClientData = nullptr;
    onCloseFunc m_onClose = nullptr;
    void* m_onCloseClientData = nullptr;
};
