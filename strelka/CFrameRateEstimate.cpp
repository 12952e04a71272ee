#include "strelka/CFrameRateEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Periods from 1 ms to 1 s: a thousand to one picture a second.
constexpr int64_t kShortestGap = 1000;
constexpr int64_t kLongestGap = 1000000;

} // namespace

void CFrameRateEstimate::add(int64_t presentationTime)
{
    if (presentationTime < 0 ||
        std::find(m_times.begin(), m_times.end(), presentationTime) != m_times.end())
        return;
    // Times that jump far (a new clock, a stream that began again) start the estimate afresh.
    if (!m_times.empty() && std::llabs(presentationTime - m_times.back()) > 8 * kLongestGap)
        m_times.clear();
    m_times.push_back(presentationTime);
    if (m_times.size() > kTimes)
        m_times.pop_front();
    if (m_times.size() < 3)
        return;

    std::vector<int64_t> sorted(m_times.begin(), m_times.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < sorted.size(); ++i)
        gaps.push_back(sorted[i] - sorted[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
    const int64_t gap = gaps[gaps.size() / 2];
    if (gap < kShortestGap || gap > kLongestGap)
        return;
    m_period = std::round(static_cast<double>(gap) / 100.0) / 10.0;
}
