#pragma once

// The reception-quality figures of one subsession over a measurement, sampled on the stream's
// event loop. Records form a list in subsession order; deleting one deletes those after it.

#include <cstdint>
#include <memory>

class RTPSource;

struct CQoSMeasurementRecord {
    // `source` is not owned; it lives as long as the stream's session.
    CQoSMeasurementRecord(RTPSource* source, int64_t nowUs)
        : fSource(source)
        , measurementStartTime(nowUs)
        , measurementEndTime(nowUs)
    {
    }

    std::unique_ptr<CQoSMeasurementRecord> fNext;
    RTPSource* fSource;
    // Monotonic microseconds.
    int64_t measurementStartTime;
    int64_t measurementEndTime;
    double kbits_per_second_min = 1e20;
    double kbits_per_second_max = 0;
    double kBytesTotal = 0.0;
    double packet_loss_fraction_min = 1.0;
    double packet_loss_fraction_max = 0.0;
    uint32_t totNumPacketsReceived = 0;
    uint32_t totNumPacketsExpected = 0;
};
