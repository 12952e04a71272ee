#include "strelka/CRecordingChunker.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

bool startCodeAt(const uint8_t* bytes)
{
    return bytes[3] == 0x01 && bytes[0] == 0x00 && bytes[1] == 0x00 && bytes[2] == 0x00;
}

} // namespace

void CRecordingChunker::start(FILE* file, uint64_t position)
{
    m_file = file;
    m_bytes.clear();
    m_head = 0;
    m_position = position;
    m_searched = 0;
    m_atEnd = false;
}

CRecordingChunker::Cut CRecordingChunker::next(Chunk& chunk, uint64_t bound)
{
    if (!m_file)
        return Cut::ReadFailed;
    if (m_atEnd || m_position >= bound)
        return Cut::End;
    for (;;) {
        const size_t held = m_bytes.size() - m_head;
        const uint8_t* bytes = m_bytes.data() + m_head;
        // The chunk's own start code is at its first byte: the next one begins after it.
        size_t at = std::max<size_t>(1, m_searched);
        while (at + 4 <= held && !startCodeAt(bytes + at))
            ++at;
        size_t length = at;
        if (at + 4 > held) {
            m_searched = at;
            bool failed = false;
            if (m_position + held < bound && readMore(bound, failed))
                continue;
            // A bounded read was promised every byte up to its bound.
            if (bound != kNoBound && (failed || m_position + held < bound))
                return Cut::ReadFailed;
            // Reading on ends where the file does, or where it can no longer be read.
            if (bound == kNoBound)
                m_atEnd = true;
            // The bound, or the end of the file, ends the last chunk.
            if (held == 0)
                return Cut::End;
            length = held;
        }
        // A read may have moved the bytes.
        chunk.data = m_bytes.data() + m_head;
        chunk.size = length;
        chunk.position = m_position;
        m_head += length;
        m_position += length;
        m_searched = 0;
        return Cut::Chunk;
    }
}

bool CRecordingChunker::readMore(uint64_t bound, bool& failed)
{
    // What was handed over goes before more comes in; a chunk read over many blocks moves once.
    if (m_head > 0) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
    const size_t held = m_bytes.size();
    const uint64_t from = m_position + held;
    size_t want = m_block;
    if (bound != kNoBound)
        want = static_cast<size_t>(std::min<uint64_t>(want, bound - from));
    if (from > static_cast<uint64_t>(LONG_MAX) ||
        std::fseek(m_file, static_cast<long>(from), SEEK_SET) != 0) {
        failed = true;
        return false;
    }
    try {
        m_bytes.resize(held + want);
    } catch (const std::bad_alloc&) {
        m_bytes.resize(held);
        failed = true;
        return false;
    }
    const size_t got = std::fread(m_bytes.data() + held, 1, want, m_file);
    m_bytes.resize(held + got);
    if (got == 0 && std::ferror(m_file))
        failed = true;
    // The next read asks again, at the end of the file or after a failure alike.
    std::clearerr(m_file);
    return got > 0;
}
