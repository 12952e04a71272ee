#pragma once

// The frame period a stream's presentation times give (its RTP timestamps), for a stream whose
// parameters say nothing of its timing. Pictures come in decoding order, so their times jump
// back and forth where display order differs; the period is the median gap between the latest
// distinct times in order.

#include <cstddef>
#include <cstdint>
#include <deque>

class CFrameRateEstimate {
public:
    // Takes one picture's presentation time in microseconds.
    void add(int64_t presentationTime);
    // Milliseconds between two pictures, to a tenth; 0 while the times say nothing yet.
    double period() const { return m_period; }

private:
    // Enough pictures to see past a reordered group and a lost packet or two.
    static constexpr size_t kTimes = 16;

    std::deque<int64_t> m_times;
    double m_period = 0.0;
};
