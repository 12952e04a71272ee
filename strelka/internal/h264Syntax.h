#pragma once

// What Strelka reads of the H.264 syntax itself, without decoding: the parameter sets, the slice
// headers up to the reference marking, and the recovery points of the supplemental information.
// Enough to tell where one picture ends and the next begins, the order pictures are shown in,
// and where a decoder can start. Every reader answers nothing for a unit it cannot read whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace h264 {

enum NalType : int {
    kSlice = 1,
    kSliceDataA = 2,
    kSliceDataB = 3,
    kSliceDataC = 4,
    kIdrSlice = 5,
    kSei = 6,
    kSequenceParameterSet = 7,
    kPictureParameterSet = 8,
    kAccessUnitDelimiter = 9,
    kEndOfSequence = 10,
    kEndOfStream = 11,
    kFiller = 12,
};

inline int nalType(uint8_t header)
{
    return header & 0x1F;
}
inline int nalRefIdc(uint8_t header)
{
    return (header >> 5) & 3;
}

// A slice of the primary picture: it carries a slice header. (Partitions B and C do not.)
inline bool startsSlice(int type)
{
    return type == kSlice || type == kSliceDataA || type == kIdrSlice;
}
// Units that begin an access unit when they follow the slices of a picture.
inline bool mayBeginAccessUnit(int type)
{
    return type == kSei || type == kSequenceParameterSet || type == kPictureParameterSet ||
           type == kAccessUnitDelimiter || (type >= 14 && type <= 18);
}

struct SequenceParameterSet {
    int profileIdc = 0;
    int constraintFlags = 0;
    int levelIdc = 0;
    uint32_t id = 0;
    uint32_t chromaFormatIdc = 1;
    bool separateColourPlane = false;
    uint32_t log2MaxFrameNum = 4;
    uint32_t pocType = 0;
    uint32_t log2MaxPocLsb = 4;
    bool deltaPicOrderAlwaysZero = false;
    int32_t offsetForNonRefPic = 0;
    int32_t offsetForTopToBottomField = 0;
    std::vector<int32_t> offsetForRefFrame;
    uint32_t maxNumRefFrames = 0;
    uint32_t widthInMbs = 0;
    uint32_t heightInMapUnits = 0;
    bool frameMbsOnly = true;
    // The timing of the video usability information; 0 when it carries none.
    uint32_t numUnitsInTick = 0;
    uint32_t timeScale = 0;
    // Pictures that may come before another in decoding order and after it in display order.
    std::optional<uint32_t> maxNumReorderFrames;

    uint32_t frameHeightInMbs() const { return (frameMbsOnly ? 1 : 2) * heightInMapUnits; }
    // How far display order may lag decoding order: the stream's own bound, or what its level
    // allows when it names none.
    uint32_t reorderDepth() const;
};

struct PictureParameterSet {
    uint32_t id = 0;
    uint32_t spsId = 0;
    bool bottomFieldPicOrderInFramePresent = false;
    uint32_t numRefIdxL0DefaultActive = 1;
    uint32_t numRefIdxL1DefaultActive = 1;
    bool weightedPred = false;
    uint32_t weightedBipredIdc = 0;
    bool redundantPicCntPresent = false;
};

struct SliceHeader {
    uint32_t firstMbInSlice = 0;
    // slice_type modulo 5: 0 P, 1 B, 2 I, 3 SP, 4 SI.
    uint32_t sliceType = 0;
    uint32_t ppsId = 0;
    uint32_t frameNum = 0;
    bool fieldPic = false;
    bool bottomField = false;
    bool idr = false;
    uint32_t idrPicId = 0;
    uint32_t pocLsb = 0;
    int32_t deltaPocBottom = 0;
    int32_t deltaPoc[2] = {0, 0};
    int nalRefIdc = 0;
    // A reference marking that resets the picture order count as an IDR picture does.
    bool mmco5 = false;

    // FFmpeg's picture type of the slice (1 I, 2 P, 3 B, 5 SI, 6 SP).
    int pictureType() const;
};

// A parameter set is a few hundred bytes, some KiB with scaling lists or a slice group map: one
// larger than this is no set a decoder uses, and is not kept.
constexpr size_t kMaxParameterSetBytes = size_t{64} << 10;

// A unit's payload (after its header byte) with the emulation prevention bytes removed; at most
// `limit` bytes of it.
std::vector<uint8_t> rbsp(const uint8_t* payload, size_t size, size_t limit = SIZE_MAX);

// Each reads one unit, header byte first.
std::optional<SequenceParameterSet> readSequenceParameterSet(const uint8_t* nal, size_t size);
std::optional<PictureParameterSet> readPictureParameterSet(const uint8_t* nal, size_t size);
// Only the ids: which set a unit carries, before it is read whole.
std::optional<uint32_t> readSequenceParameterSetId(const uint8_t* nal, size_t size);
std::optional<uint32_t> readPictureParameterSetId(const uint8_t* nal, size_t size);

// Which parameter set a unit carries.
struct ParameterSetKey {
    bool sequence = false; // a sequence set, else a picture set
    uint32_t id = 0;
};
// The kind and id of a sequence or picture set that may be kept for a decoder; none for another
// unit, for one larger than kMaxParameterSetBytes and for one whose id cannot be read.
std::optional<ParameterSetKey> readParameterSetKey(const uint8_t* nal, size_t size);

// What a slice header begins with, readable without the parameter sets.
struct SliceStart {
    uint32_t firstMbInSlice = 0;
    uint32_t sliceType = 0;
    uint32_t ppsId = 0;
};
std::optional<SliceStart> readSliceStart(const uint8_t* nal, size_t size);
std::optional<SliceHeader> readSliceHeader(const uint8_t* nal, size_t size,
                                           const SequenceParameterSet& sps,
                                           const PictureParameterSet& pps);
// The recovery point a unit of supplemental information announces: the number of frames until
// the pictures are whole again.
std::optional<uint32_t> readRecoveryPoint(const uint8_t* nal, size_t size);

// Hands each unit of a byte stream, header byte first and without its start code, to `visit`
// until it answers false. A unit runs up to the next start code; zero bytes before a start code
// belong to the start code, and a start code with nothing behind it gives no unit.
template <typename Visit>
void eachNalUnit(const uint8_t* data, size_t size, Visit visit)
{
    size_t header = 0;
    bool inUnit = false;
    auto visitUpTo = [&](size_t end) {
        while (end > header && data[end - 1] == 0)
            --end;
        return end == header || visit(data + header, end - header);
    };
    for (size_t at = 0; at + 3 <= size; ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1)
            continue;
        if (inUnit && !visitUpTo(at))
            return;
        header = at + 3;
        inUnit = true;
        at += 2;
    }
    if (inUnit && header < size)
        visitUpTo(size);
}

} // namespace h264
