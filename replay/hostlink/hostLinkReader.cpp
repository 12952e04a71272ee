/*
 * Cuts the byte stream into lines; the unfinished line and the dropping flag carry over from one
 * add() to the next, so a line may span arrivals.
 */
#include "replay/hostlink/hostLinkReader.h"

void hostLinkReader::add(const uint8_t* bytes, size_t n, const std::function<void(const vcore::str&)>& line)
{
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        if (b == '\n') {
            if (!m_dropping)
                line(m_pending);
            clear();
            continue;
        }
        if (m_dropping)
            continue;
        m_pending.appendChar(static_cast<char16_t>(b));
        // Checked after the append: a line of exactly 1024 characters passes, and the 1025th
        // starts the drop.
        if (m_pending.len() > maxLine) {
            m_dropping = true;
            m_pending.clear();
        }
    }
}

void hostLinkReader::clear()
{
    m_pending.clear();
    m_dropping = false;
}
