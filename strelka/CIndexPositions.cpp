#include "strelka/CIndexPositions.h"

#include "strelka/CIndexFile.h"
#include "strelka/RtspLibTypes.h"

#include <algorithm>
#include <iterator>

std::optional<uint64_t> CIndexPositions::numberAt(uint64_t position, uint64_t near)
{
    const uint64_t first = near > kReach ? near - kReach : 1;
    const uint64_t last = std::min(near + kReach, m_index.entries());
    if (first <= last)
        read(first, last);
    const auto found = m_numberAt.find(position);
    if (found == m_numberAt.end())
        return std::nullopt;
    return found->second;
}

void CIndexPositions::clear()
{
    m_positionOf.clear();
    m_numberAt.clear();
}

void CIndexPositions::read(uint64_t first, uint64_t last)
{
    for (uint64_t n = first; n <= last; ++n) {
        if (m_positionOf.count(n))
            continue;
        CIndexEntry entry;
        if (m_index.readEntry(n, entry) != RtspLib::RET_OK)
            break;
        m_positionOf[n] = entry.filePosVideo;
        // A picture with no bytes of its own in the recording is no picture a decoder gives out.
        if (entry.fpacketLength > 0)
            m_numberAt.emplace(entry.filePosVideo, n);
    }
    // Far entries go: a player moves on through a recording of any length.
    while (m_positionOf.size() > kKept) {
        auto far = m_positionOf.begin();
        if (far->first >= first)
            far = std::prev(m_positionOf.end());
        const auto named = m_numberAt.find(far->second);
        if (named != m_numberAt.end() && named->second == far->first)
            m_numberAt.erase(named);
        m_positionOf.erase(far);
    }
}
