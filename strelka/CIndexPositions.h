#pragma once

// Which picture of a recording's index begins at a given place in the recording: the file player
// knows a decoded picture by where its access unit begins, and takes its number from the entry
// that names those bytes. Entries are read around the number the caller expects, as many as
// display order can stray from decoding order, and kept while they stay near.
//
// No locking of its own: the player uses it under its decoder lock, as the index itself.

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

class CIndexFile;

class CIndexPositions {
public:
    // `index` is not owned and must outlive the object.
    explicit CIndexPositions(CIndexFile& index) : m_index(index) {}

    // The number of the picture whose bytes begin at `position`, looked for among the entries
    // near `near`; none when no entry there names it.
    std::optional<uint64_t> numberAt(uint64_t position, uint64_t near);
    // Forgets what was read: the index was opened anew.
    void clear();

private:
    // Further than a stream's display order can lag its decoding order (16 pictures), twice.
    static constexpr uint64_t kReach = 40;
    // Entries kept before the oldest are let go.
    static constexpr size_t kKept = 4 * kReach;

    void read(uint64_t first, uint64_t last);

    CIndexFile& m_index;
    std::map<uint64_t, uint64_t> m_positionOf;
    std::unordered_map<uint64_t, uint64_t> m_numberAt;
};
