#pragma once

// Cuts a recording's stream file into the chunks the stream sink wrote, each a start code
// 00 00 00 01 and the unit behind it, for the file player. The seek and the read thread both cut
// through it: an index entry names a chunk by its position and length, and the seek finds a
// picture's group only where it cuts the file exactly as the reading on from there does.
//
// A chunk runs from where the last one ended (or where reading began) up to the next start code,
// found at any position after its first byte, so a unit with nothing behind its start code is a
// chunk of its own; a bounded read ends its last chunk at its bound, the end of the file ends the
// file's last one. The file is read a block at a time and positioned before every read, so others
// may read it in between.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class CRecordingChunker {
public:
    // No bound: reads run to the end of the file.
    static constexpr uint64_t kNoBound = ~uint64_t{0};
    // 64 KiB: the file is read in a few calls per picture, and what is read ahead of the chunk
    // handed over stays small.
    static constexpr size_t kDefaultBlock = size_t{64} << 10;

    struct Chunk {
        // Valid until the next call on the chunker.
        const uint8_t* data = nullptr;
        size_t size = 0;
        // Where the chunk lies in the file.
        uint64_t position = 0;
    };

    enum class Cut {
        // A chunk was cut.
        Chunk,
        // Nothing is left before the bound or the end of the file.
        End,
        // A bounded read came up short of its bound, or the file could not be positioned.
        ReadFailed,
    };

    explicit CRecordingChunker(size_t block = kDefaultBlock) : m_block(block ? block : 1) {}

    // Cuts `file` (not owned; it must stay open while the chunker reads it) from `position` on,
    // dropping whatever was read ahead before.
    void start(FILE* file, uint64_t position);

    // Cuts the next chunk, reading on as far as it needs but never at or past `bound`.
    Cut next(Chunk& chunk, uint64_t bound = kNoBound);

    // Where the next chunk begins: the first byte not handed over.
    uint64_t position() const { return m_position; }
    // An unbounded read reached the end of the file and everything before it was handed over.
    bool atEnd() const { return m_atEnd; }

private:
    // Reads up to one block more, never past `bound`; false when nothing more came.
    bool readMore(uint64_t bound, bool& failed);

    const size_t m_block;
    FILE* m_file = nullptr;
    // The bytes read and not yet handed over begin at m_bytes[m_head], at the file's m_position.
    std::vector<uint8_t> m_bytes;
    size_t m_head = 0;
    uint64_t m_position = 0;
    // Bytes of the chunk being cut (from m_head) known to hold no start code after its first byte,
    // up to where a start code could still begin.
    size_t m_searched = 0;
    bool m_atEnd = false;
};
