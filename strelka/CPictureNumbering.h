#pragma once

// Numbers pictures as CIndexFile.h defines their numbers, by their place in display order, as
// soon as that place is certain: a picture waits until no picture decoded after it can still be
// shown before it. The live callback and the recording's index take their numbers from here,
// the player from the index, so all count alike whatever the stream's shape and whatever the
// decoder does.

#include <cstdint>
#include <functional>
#include <set>
#include <tuple>

class CPictureNumbering {
public:
    struct Picture {
        uint64_t id = 0;
        // Shown after every picture before it (an IDR picture, a reset of the order count).
        bool newSequence = false;
        int64_t pictureOrderCount = 0;
        // Pictures decoded after it that may still be shown before it.
        uint32_t reorderDepth = 0;
    };
    using Numbered = std::function<void(uint64_t id, uint64_t number)>;

    // Takes the next picture in decoding order; numbers the pictures whose place is now certain.
    void add(const Picture& picture, const Numbered& numbered);
    // Numbers every picture still waiting: whatever comes next is shown after them (a recording
    // starts or ends here).
    void flush(const Numbered& numbered);
    // Numbers from 1 again.
    void restart() { m_last = 0; }
    uint64_t lastNumber() const { return m_last; }
    size_t waiting() const { return m_waiting.size(); }

private:
    struct Waiting {
        uint64_t sequence;
        int64_t pictureOrderCount;
        uint64_t id;
        bool operator<(const Waiting& other) const
        {
            return std::tie(sequence, pictureOrderCount, id) <
                   std::tie(other.sequence, other.pictureOrderCount, other.id);
        }
    };

    void numberFirst(const Numbered& numbered);

    std::set<Waiting> m_waiting;
    uint64_t m_sequence = 0;
    uint64_t m_last = 0;
};
