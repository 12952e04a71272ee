#pragma once

// Cuts an H.264 byte stream into access units, one coded picture each, whatever a picture holds:
// several slices, a delimiter, supplemental information, filler, parameter sets (also between
// its slices, where some payloaders put them). A picture ends where the first slice of the next
// one begins, told by its header as a decoder tells it (first macroblock, frame number, picture
// order count, parameter set, field, reference and IDR flags), or where a delimiter or the end
// of a sequence says so. So a unit is complete when the next one begins.
//
// It reads what numbering and indexing need without decoding: the picture's type, whether a
// decoder can start there, its place in display order, and where its bytes lie in the recording.
// The live decoder cuts the stream's chunks with it as they arrive; the file player cuts the
// recording with it, so both cut alike.

#include "strelka/internal/h264Syntax.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class CAccessUnitParser {
public:
    // No presentation time.
    static constexpr int64_t kNoTime = -1;

    struct Chunk {
        // Units behind start codes; valid only during the call.
        const uint8_t* data = nullptr;
        size_t size = 0;
        // Where the chunk lies in the recording, when it is part of one.
        uint64_t position = 0;
        bool recorded = false;
        // Microseconds on the stream's clock, or kNoTime.
        int64_t presentationTime = kNoTime;
    };

    struct Unit {
        // The unit's NAL units, each behind 00 00 00 01; valid only during the call.
        const uint8_t* data = nullptr;
        size_t size = 0;
        // The picture the unit belongs to: the serial of its first unit (a frame's, or a field
        // pair's first field's); 0 for a unit that holds no slice, which goes with the picture
        // before it. Serials count the units that hold slices, from 1, as their first slices
        // come, and never start again.
        uint64_t picture = 0;
        // Where that first unit begins in the recording (its first recorded byte).
        uint64_t picturePosition = 0;
        // A decoder can start here: an IDR picture, an I-picture or a recovery point.
        bool key = false;
        // The second field of a pair: it shares the first field's picture.
        bool secondField = false;
        // The stream's time base as its sequence parameters give it (0/0: none).
        int timeBaseNum = 0;
        int timeBaseDen = 0;
        // The parameter sets in force, each behind a start code: a decoder that starts at a key
        // picture needs them, and they may have come only in units it skipped. Valid only
        // during the call.
        const uint8_t* parameterSets = nullptr;
        size_t parameterSetsSize = 0;
        int64_t presentationTime = kNoTime;
    };

    // A frame, or the two fields of one, complete.
    struct Picture {
        // The serial of its first unit.
        uint64_t id = 0;
        // FFmpeg's picture type of its first slice (1 I, 2 P, 3 B, ...).
        int pictureType = 0;
        bool key = false;
        // Its bytes in the recording: from the first recorded byte of its first unit to the end
        // of its last; nothing when none was recorded.
        bool recorded = false;
        uint64_t position = 0;
        uint64_t length = 0;
        // Its place in display order: after every picture of earlier sequences (an IDR picture
        // or a reset of the order count begins one), by order count within its own.
        bool newSequence = false;
        int64_t pictureOrderCount = 0;
        // How many pictures decoded after it may still be shown before it.
        uint32_t reorderDepth = 0;
        // The restarts before its first slice came.
        uint64_t epoch = 0;
    };

    using UnitHandler = std::function<void(const Unit& unit)>;
    using PictureHandler = std::function<void(const Picture& picture)>;

    // The most bytes a unit gathers before it is handed over as it stands, whether or not the
    // next picture has begun: as much as the network source holds of a stream at once, far
    // beyond any picture a camera sends. A stream that never ends its picture (filler or
    // supplemental information without end, slices that never begin another picture) holds no
    // more than this and one NAL unit.
    static constexpr size_t kMaxUnitBytes = size_t{64} << 20;

    // Tests choose a smaller bound.
    explicit CAccessUnitParser(size_t maxUnitBytes = kMaxUnitBytes)
        : m_maxUnitBytes(maxUnitBytes)
    {
    }
    CAccessUnitParser(const CAccessUnitParser&) = delete;
    CAccessUnitParser& operator=(const CAccessUnitParser&) = delete;

    // Feeds one chunk; hands over the units it completes and then the pictures they complete.
    void feed(const Chunk& chunk, const UnitHandler& onUnit, const PictureHandler& onPicture);
    // Pictures whose first slice comes from now on belong to a new epoch. A first field still
    // waiting for its second one is complete on its own, in the epoch before.
    void restart(const PictureHandler& onPicture);
    // The serial the next unit with a slice will take.
    uint64_t nextSerial() const { return m_serial + 1; }
    // Where the unit in progress begins in the recording: every unit before it is complete.
    std::optional<uint64_t> unitInProgress() const
    {
        if (!m_current.recorded)
            return std::nullopt;
        return m_current.begin;
    }
    // Forgets the units in progress and the picture order, keeping the parameter sets: reading
    // goes on somewhere else in the stream.
    void reposition();
    uint64_t epoch() const { return m_epoch; }

    // The parameter sets in force, each behind a start code, sequence sets first.
    const std::vector<uint8_t>& parameterSets() const { return m_parameterSetBytes; }

private:
    struct Slice {
        std::optional<h264::SliceHeader> header;
        uint32_t firstMb = 0;
        std::optional<h264::SequenceParameterSet> sps;
    };

    // A unit being put together.
    struct Piece {
        std::vector<uint8_t> bytes;
        bool recorded = false;
        uint64_t begin = 0;
        uint64_t end = 0;
        bool hasSlice = false;
        uint64_t serial = 0;
        Slice first;
        uint32_t lastFirstMb = 0;
        bool recoveryPoint = false;
        int64_t presentationTime = kNoTime;
        uint64_t epoch = 0;

        bool empty() const { return bytes.empty(); }
        void append(const uint8_t* nal, size_t size, uint64_t position, uint64_t nalEnd, bool recorded);
        void take(Piece& other);
    };

    // A first field that may still get its second one.
    struct HeldField {
        Picture picture;
        uint32_t frameNum = 0;
        bool bottom = false;
    };

    void takeNal(const uint8_t* nal, size_t size, uint64_t position, uint64_t end, const Chunk& chunk,
                 const UnitHandler& onUnit, const PictureHandler& onPicture);
    Slice readSlice(const uint8_t* nal, size_t size) const;
    bool beginsPicture(const Slice& slice) const;
    void keepParameterSet(const uint8_t* nal, size_t size);
    // Hands over the current unit and the picture it completes; the next unit begins empty.
    void complete(const UnitHandler& onUnit, const PictureHandler& onPicture);
    void releaseHeldField(const PictureHandler& onPicture);
    // The picture order count of a picture's slice, in decoding order; moves the count's state on.
    // None when the stream's numbers make no count.
    std::optional<int64_t> pictureOrderCount(const h264::SliceHeader& slice,
                                             const h264::SequenceParameterSet& sps);

    const size_t m_maxUnitBytes;
    Piece m_current;
    // Units after the slices of the current picture that may begin the next one.
    Piece m_pending;
    std::optional<HeldField> m_held;
    uint64_t m_serial = 0;
    uint64_t m_epoch = 0;
    std::vector<uint8_t> m_unitBytes;

    std::map<uint32_t, std::vector<uint8_t>> m_spsBytes;
    std::map<uint32_t, std::vector<uint8_t>> m_ppsBytes;
    std::map<uint32_t, h264::SequenceParameterSet> m_sps;
    std::map<uint32_t, h264::PictureParameterSet> m_pps;
    std::vector<uint8_t> m_parameterSetBytes;

    // The picture order count's state, carried from picture to picture in decoding order.
    int64_t m_prevRefPocMsb = 0;
    uint32_t m_prevRefPocLsb = 0;
    int64_t m_prevFrameNumOffset = 0;
    uint32_t m_prevFrameNum = 0;
    bool m_prevHadMmco5 = false;
    // A picture whose order count cannot be read is shown in decoding order.
    int64_t m_lastPoc = 0;
};
