/*
 * Queues NAL units and hands them to a reader, one per getNextFrame request, in tasks on the
 * scheduler. Data and request may come in either order: whichever is second makes scheduleDelivery
 * post deliver(). m_lock guards the queue and the pending request and is released before the
 * reader's callbacks run, since these may call getNextFrame again.
 */
#include "strelka/CNalUnitSource.h"

#include "strelka/BasicTaskScheduler.h"

#include <cstring>
#include <utility>

// `to` is kept by address and must outlive the request.
void CNalUnitSource::getNextFrame(std::vector<unsigned char>& to, afterGettingFunc afterGetting,
                                  void* afterGettingClientData, onCloseFunc onClose,
                                  void* onCloseClientData)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_to = &to;
    m_afterGetting = afterGetting;
    m_afterGettingClientData = afterGettingClientData;
    m_onClose = onClose;
    m_onCloseClientData = onCloseClientData;
    scheduleDelivery();
}

void CNalUnitSource::stopGettingFrames()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_to = nullptr;
}

// Callers hold m_lock. The posted flag keeps it to one outstanding task, however many units
// arrive.
void CNalUnitSource::scheduleDelivery()
{
    // Delivered from a task of its own, never from inside getNextFrame: a sink asks again
    // from its unit handler, and a long queue must not become a deep recursion.
    if (!m_to || m_deliveryPosted || (m_units.empty() && !m_ended))
        return;
    m_deliveryPosted = true;
    m_scheduler.post([this] { deliver(); });
}

void CNalUnitSource::deliver()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_deliveryPosted = false;
    if (!m_to)
        return;
    std::vector<unsigned char>& to = *m_to;
    // The request is used up before the callback runs, so a new one made from inside it is not
    // lost.
    m_to = nullptr;
    // A task is posted only for a unit or the end, and only deliver() removes units, so an empty
    // queue here means the stream has ended.
    if (m_units.empty()) {
        const onCloseFunc onClose = m_onClose;
        void* const clientData = m_onCloseClientData;
        guard.unlock();
        if (onClose)
            onClose(clientData);
        return;
    }
    const Queued queued = std::move(m_units.front());
    m_units.pop_front();
    const std::vector<uint8_t>& unit = queued.bytes;
    m_queuedBytes -= unit.size();
    const afterGettingFunc afterGetting = m_afterGetting;
    void* const clientData = m_afterGettingClientData;
    guard.unlock();
    if (to.size() < unit.size())
        to.resize(unit.size());
    std::memcpy(to.data(), unit.data(), unit.size());
    afterGetting(clientData, static_cast<unsigned>(unit.size()), 0, queued.presentationTime);
}

void CNalUnitSource::queue(const uint8_t* data, size_t size, int64_t presentationTime)
{
    // A unit that would pass the limit is discarded whole; those already queued stay.
    if (size == 0 || m_queuedBytes + size > kMaxQueuedBytes)
        return;
    m_units.push_back({std::vector<uint8_t>(data, data + size), presentationTime});
    m_queuedBytes += size;
}

void CNalUnitSource::pushUnit(const uint8_t* data, size_t size, int64_t presentationTime)
{
    std::lock_guard<std::mutex> guard(m_lock);
    queue(data, size, presentationTime);
    scheduleDelivery();
}

void CNalUnitSource::pushUnits(const uint8_t* data, size_t size, int64_t presentationTime)
{
    // A unit never holds a start code (its encoding prevents it), nor ends in a zero byte:
    // zeros ahead of a start code belong to the start code.
    std::vector<std::pair<size_t, size_t>> units;
    // SIZE_MAX stands for no start code seen yet. In 00 00 00 01 67 42 00 00 01 68 the codes are
    // found at 1 and 6, giving the ranges 4 to 6 and 9 to 10. Input without a start code is one
    // unit.
    size_t begin = SIZE_MAX;
    for (size_t i = 0; i + 2 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if (begin != SIZE_MAX)
            units.emplace_back(begin, i);
        begin = i + 3;
        i += 2;
    }
    units.emplace_back(begin == SIZE_MAX ? 0 : begin, size);

    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& unit : units) {
        size_t end = unit.second;
        // Also drops the extra zero of a four-byte start code; a unit of zeros alone shrinks to
        // nothing and queue() ignores it.
        while (end > unit.first && data[end - 1] == 0)
            --end;
        queue(data + unit.first, end - unit.first, presentationTime);
    }
    scheduleDelivery();
}

void CNalUnitSource::endOfStream()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Units already queued are still delivered, one per request, before the close callback.
    m_ended = true;
    scheduleDelivery();
}
