/*
 * Follows the reception statistics of a session's RTP sources and turns them into report lines.
 * qosStartMeasurement builds a linked list with one record per RTP source; sampleQos compares each
 * source's counters with its record, updates the extremes and books the next sample;
 * qosTraceResult formats the list and then frees it. scheduleNextQosMeasurement, endQosMeasurement
 * and qosReport take no lock themselves and are called here with m_lock held, which must not be
 * locked twice by one thread.
 */
#include "strelka/CLive555RtspClient.h"

#include "strelka/CLogHandler.h"
#include "strelka/CRtspSession.h"
#include "strelka/MediaSession.h"

#include <chrono>
#include <cstdarg>

// Reception-quality measurement: records sampled every 50 ms on the event loop, and the report.
// Callers start and end a measurement on their own threads; both sides work on the records and
// the sampling task only under the client lock, and a sample that finds its measurement ended
// does nothing.

namespace {

// Sampling times are monotonic: a clock set during a measurement changes nothing.
int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* fmt, ...)
{
    va_list arguments;
    va_start(arguments, fmt);
    std::string text = formatLogLine(fmt, arguments);
    va_end(arguments);
    return text;
}

} // namespace

// Returns 1 when the client is closed or has no session, otherwise 0, even if no subsession has an
// RTP source and the list stays empty.
int CLive555RtspClient::qosStartMeasurement()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int64_t now = nowUs();
    m_nextQosMeasurementUSecs = now;
    if (m_closed || !scs.session)
        return 1;

    // A second start measures afresh: the first one's records and its sampling end here.
    endQosMeasurement();

    CQoSMeasurementRecord* last = nullptr;
    MediaSubsessionIterator iter(*scs.session);
    while (MediaSubsession* subsession = iter.next()) {
        RTPSource* source = subsession->rtpSource();
        if (!source)
            continue;
        auto record = std::make_unique<CQoSMeasurementRecord>(source, now);
        // The counters at the start become the baseline, so the first sample rates only what
        // arrived since then.
        RTPReceptionStats stats;
        if (source->receptionStats(stats)) {
            record->kBytesTotal = stats.totNumKBytesReceived;
            record->totNumPacketsReceived = stats.totNumPacketsReceived;
            record->totNumPacketsExpected = stats.totNumPacketsExpected;
        }
        CQoSMeasurementRecord* added = record.get();
        // Appending keeps the records in subsession order, because qosReport pairs them with the
        // subsessions by position alone. Each record owns the next one.
        if (last)
            last->fNext = std::move(record);
        else
            m_qosRecords = std::move(record);
        last = added;
    }
    scheduleNextQosMeasurement();
    return 0;
}

// Steps from the last due time, not from the current time, so a late sample does not shift those
// after it. At 50 ms, a sample due at 1050000 that gets here at 1053000 books the next for
// 1100000, 47000 microseconds ahead.
void CLive555RtspClient::scheduleNextQosMeasurement()
{
    m_nextQosMeasurementUSecs += static_cast<int64_t>(m_qosMeasurementIntervalMS) * 1000;
    const int64_t delay = m_nextQosMeasurementUSecs - nowUs();
    m_qosMeasurementTask =
        m_scheduler.scheduleDelayedTask(delay, &CLive555RtspClient::sampleQos, this);
}

// Frees the whole record chain, so a report has to be formatted before this call.
void CLive555RtspClient::endQosMeasurement()
{
    m_scheduler.unscheduleDelayedTask(m_qosMeasurementTask);
    m_qosRecords.reset();
}

void CLive555RtspClient::sampleQos(void* clientData)
{
    static_cast<CLive555RtspClient*>(clientData)->sampleQos();
}

// Unscheduling cannot recall a task that is already running and waiting for m_lock. The task id
// tells such a sample apart: after a restart m_qosMeasurementTask names a newer task than the
// running one.
void CLive555RtspClient::sampleQos()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A report or a new start got here first: this sample belongs to no measurement now.
    if (m_qosMeasurementTask == 0 || m_qosMeasurementTask != m_scheduler.currentTask())
        return;
    for (CQoSMeasurementRecord* record = m_qosRecords.get(); record;
         record = record->fNext.get()) {
        const int64_t now = nowUs();
        const double elapsed = static_cast<double>(now - record->measurementEndTime) / 1e6;
        record->measurementEndTime = now;

        RTPReceptionStats stats;
        if (!record->fSource->receptionStats(stats))
            continue;

        const double kBytesNow = stats.totNumKBytesReceived;
        // Kilobytes become kilobits per second: growth from 100 to 112.5 kB in 0.05 s gives 12.5 *
        // 8 / 0.05 = 2000. No elapsed time gives 0 instead of a division by zero, and a counter
        // that went back is held at 0.
        double kbps = elapsed == 0.0 ? 0.0 : (kBytesNow - record->kBytesTotal) * 8 / elapsed;
        if (kbps < 0.0)
            kbps = 0.0;
        if (kbps < record->kbits_per_second_min)
            record->kbits_per_second_min = kbps;
        if (kbps > record->kbits_per_second_max)
            record->kbits_per_second_max = kbps;
        record->kBytesTotal = kBytesNow;

        const uint32_t received = stats.totNumPacketsReceived;
        const uint32_t expected = stats.totNumPacketsExpected;
        // Unsigned subtraction gives the right step even when the counter wraps. If expected goes
        // from 1000 to 1020 and received from 990 to 1009, 19 of 20 arrived and the loss is 0.05.
        // An interval in which nothing was expected counts as no loss.
        const uint32_t expectedNow = expected - record->totNumPacketsExpected;
        const double lossFraction =
            expectedNow == 0
                ? 0.0
                : 1.0 - static_cast<double>(received - record->totNumPacketsReceived) /
                            static_cast<double>(expectedNow);
        if (lossFraction < record->packet_loss_fraction_min)
            record->packet_loss_fraction_min = lossFraction;
        if (lossFraction > record->packet_loss_fraction_max)
            record->packet_loss_fraction_max = lossFraction;
        record->totNumPacketsReceived = received;
        record->totNumPacketsExpected = expected;
    }
    scheduleNextQosMeasurement();
}

// Record and subsession advance together, so the skip for a missing RTP source must match the one
// in qosStartMeasurement. With no measurement under way the list is null, and a subsession gets
// only its name and zero counts.
std::vector<std::string> CLive555RtspClient::qosReport() const
{
    std::vector<std::string> lines = {"\n", "CLive555RtspClient::qosTraceResult() called!",
                                      "begin_QOS_statistics\n"};
    const CQoSMeasurementRecord* record = m_qosRecords.get();
    if (scs.session) {
        MediaSubsessionIterator iter(*scs.session);
        while (MediaSubsession* subsession = iter.next()) {
            RTPSource* source = subsession->rtpSource();
            if (!source)
                continue;
            lines.push_back(format("subsession\t\t\t%s/%s", subsession->mediumName(),
                                   subsession->codecName()));
            uint32_t received = 0;
            uint32_t expected = 0;
            if (record) {
                received = record->totNumPacketsReceived;
                expected = record->totNumPacketsExpected;
            }
            lines.push_back(format("num_packets_received\t\t%d", static_cast<int>(received)));
            // Shown as a signed number: 100 expected and 102 received, as duplicates can cause,
            // gives -2.
            lines.push_back(
                format("num_packets_lost\t\t%d", static_cast<int>(expected - received)));

            if (record) {
                const double elapsed =
                    static_cast<double>(record->measurementEndTime -
                                        record->measurementStartTime) /
                    1e6;
                lines.push_back(format("elapsed_measurement_time\t%f", elapsed));
                lines.push_back(format("kBytes_received_total\t\t%f", record->kBytesTotal));
                lines.push_back(format("measurement_sampling_interval_ms\t%d",
                                       static_cast<int>(m_qosMeasurementIntervalMS)));
                // A maximum of 0 means that no sample found a rate above zero, so there is no
                // range to print.
                if (record->kbits_per_second_max == 0) {
                    lines.push_back("kbits_per_second_min\tunavailable\n"
                                    "kbits_per_second_ave\tunavailable\n"
                                    "kbits_per_second_max\tunavailable\n");
                } else {
                    lines.push_back(
                        format("kbits_per_second_min\t\t%f", record->kbits_per_second_min));
                    lines.push_back(format("kbits_per_second_ave\t\t%f",
                                           elapsed == 0.0
                                               ? 0.0
                                               : record->kBytesTotal * 8 / elapsed));
                    lines.push_back(
                        format("kbits_per_second_max\t\t%f", record->kbits_per_second_max));
                }
                lines.push_back(format("packet_loss_percentage_min\t%f",
                                       100 * record->packet_loss_fraction_min));
                // Worked out from the totals: 990 of 1000 received is a loss of 0.01, printed as 1
                // percent. Nothing expected counts as total loss, and more received than expected
                // as none.
                double lossFraction =
                    expected == 0 ? 1.0
                                  : 1.0 - static_cast<double>(received) /
                                              static_cast<double>(expected);
                if (lossFraction < 0)
                    lossFraction = 0.0;
                lines.push_back(format("packet_loss_percentage_ave\t%f", 100 * lossFraction));
                // Samples count an interval without expected packets as no loss, so their maximum
                // could be 0 beside an average of 100. Total loss therefore forces the maximum to
                // 100.
                lines.push_back(format("packet_loss_percentage_max\t%f",
                                       lossFraction == 1.0
                                           ? 100.0
                                           : 100 * record->packet_loss_fraction_max));

                // The gaps are read from the source at report time, not from the record. They are
                // in microseconds: 1990000 in total over 100 packets prints as 19.9 ms.
                RTPReceptionStats stats;
                if (source->receptionStats(stats)) {
                    lines.push_back(format("inter_packet_gap_ms_min\t\t%f",
                                           static_cast<double>(stats.minInterPacketGapUS) /
                                               1000));
                    const double totalGapsMs =
                        static_cast<double>(stats.totalInterPacketGapsUS) / 1000;
                    lines.push_back(format("inter_packet_gap_ms_ave\t\t%f",
                                           stats.totNumPacketsReceived == 0
                                               ? 0.0
                                               : totalGapsMs / stats.totNumPacketsReceived));
                    lines.push_back(format("inter_packet_gap_ms_max\t\t%f",
                                           static_cast<double>(stats.maxInterPacketGapUS) /
                                               1000));
                }
                record = record->fNext.get();
            }
        }
    }
    lines.push_back("end_QOS_statistics\n");
    return lines;
}

// Returns 0 whether or not it logs a report. Each line is passed as an argument to "%s", so a
// percent sign in a codec name is not read as a format.
int CLive555RtspClient::qosTraceResult()
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Closing wrote the report already.
        if (m_closed)
            return 0;
        lines = qosReport();
        endQosMeasurement();
    }
    // The caller's log callback runs outside the client lock.
    for (const std::string& line : lines)
        log(m_logHandler, 20, "%s", line.c_str());
    return 0;
}
