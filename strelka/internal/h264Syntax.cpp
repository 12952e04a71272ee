/*
 * Reads H.264 units bit by bit, as far as picture boundaries, display order and recovery points
 * require. Each reader checks the unit type, strips the emulation prevention bytes with rbsp() and
 * walks the fields through a bitReader. Fields nobody keeps must still be read, because the
 * position of each field depends on the lengths of those before it. Failure is sticky: the readers
 * go on with harmless values, stop their loops on failed() and test it before they answer. A slice
 * header can only be read with its parameter sets, so readSliceStart() yields the picture set id
 * needed to find them.
 */
#include "strelka/internal/h264Syntax.h"

#include <algorithm>

namespace h264 {

namespace {

// Reads bits of a payload whose emulation prevention bytes are gone; a read past the end marks
// the reader failed and gives 0.
class bitReader {
public:
    // Only a reference is kept, so the byte vector must outlive the reader; a temporary must not
    // be passed.
    explicit bitReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

    // The first bit read becomes the highest of the result. A count of 0 reads nothing and gives
    // 0, and 32 is the most the result can hold.
    uint32_t bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | bit();
        return value;
    }
    bool flag() { return bit() != 0; }

    // Reads an unsigned Exp-Golomb number: n zero bits, a one, then n more bits, giving 2^n - 1
    // plus those bits. For 00101, n is 2 and the last bits are 01, so the value is 3 + 1 = 4.
    uint32_t ue()
    {
        int zeros = 0;
        while (!m_failed && bit() == 0) {
            // A number of more than 32 bits is no number of this syntax.
            if (++zeros > 31) {
                fail();
                return 0;
            }
        }
        if (m_failed)
            return 0;
        const uint64_t value = (uint64_t{1} << zeros) - 1 + bits(zeros);
        if (value > UINT32_MAX) {
            m_failed = true;
            return 0;
        }
        return static_cast<uint32_t>(value);
    }

    int32_t se()
    {
        // Odd codes are positive and even ones negative: 1, 2, 3, 4 become 1, -1, 2, -2. The sum
        // is taken in 64 bits so that adding 1 cannot wrap.
        const uint32_t code = ue();
        const int64_t magnitude = (static_cast<int64_t>(code) + 1) / 2;
        return static_cast<int32_t>(code & 1 ? magnitude : -magnitude);
    }

    // A count the syntax bounds: beyond `most` the unit is not what it claims to be.
    uint32_t ueAtMost(uint32_t most)
    {
        const uint32_t value = ue();
        if (value > most)
            m_failed = true;
        // After a failure the answer is 0, so callers that add 1 or use it as a bit width still
        // work with a small number.
        return m_failed ? 0 : value;
    }

private:
    uint32_t bit()
    {
        if (m_bit >= m_bytes.size() * 8) {
            m_failed = true;
            return 0;
        }
        const uint32_t value = (m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1;
        ++m_bit;
        return value;
    }

    const std::vector<uint8_t>& m_bytes;
    size_t m_bit = 0;
    bool m_failed = false;
};

// Walks one scaling list without keeping it. Once next becomes 0 the rest of the list repeats the
// last value and no more steps are in the stream: a first step of -8 gives (8 - 8 + 256) % 256 =
// 0, and nothing further is read.
void skipScalingList(bitReader& in, int size)
{
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !in.failed(); ++j) {
        if (next != 0) {
            // A step is a signed byte, as the decoder reads it: a larger one is no scaling list.
            const int32_t delta = in.se();
            if (delta < -128 || delta > 127) {
                in.fail();
                return;
            }
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

void skipHrdParameters(bitReader& in)
{
    const uint32_t count = in.ueAtMost(31) + 1;
    in.bits(8);
    for (uint32_t i = 0; i < count && !in.failed(); ++i) {
        in.ue();
        in.ue();
        in.flag();
    }
    in.bits(20);
}

// Keeps only the timing and the reorder bound; everything else is read to stay in position. The
// caller passes a copy of the set, as a failure halfway leaves some fields already written.
void readVui(bitReader& in, SequenceParameterSet& sps)
{
    // The 8 bits exist only when the flag is set, and the 32 bits only when those 8 are 255, so
    // the order of the tests is the order of the stream.
    if (in.flag() && in.bits(8) == 255)
        in.bits(32);
    if (in.flag())
        in.flag();
    if (in.flag()) {
        in.bits(4);
        if (in.flag())
            in.bits(24);
    }
    if (in.flag()) {
        in.ue();
        in.ue();
    }
    if (in.flag()) {
        sps.numUnitsInTick = in.bits(32);
        sps.timeScale = in.bits(32);
        in.flag();
    }
    const bool nalHrd = in.flag();
    if (nalHrd)
        skipHrdParameters(in);
    const bool vclHrd = in.flag();
    if (vclHrd)
        skipHrdParameters(in);
    // This flag appears once if either HRD description was present, even when both were.
    if (nalHrd || vclHrd)
        in.flag();
    in.flag();
    if (in.flag()) {
        in.flag();
        for (int i = 0; i < 4; ++i)
            in.ue();
        const uint32_t reorder = in.ueAtMost(16);
        in.ue();
        // A failed read gives 0, which reorderDepth() would take for a stream that never reorders,
        // so the bound is stored only when the read held.
        if (!in.failed())
            sps.maxNumReorderFrames = reorder;
    }
}

// Profiles whose sequence set carries the chroma format, bit depth and scaling list fields. A
// wrong answer here would shift every field after them.
bool highProfile(int profile)
{
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128:
    case 138: case 139: case 134: case 135:
        return true;
    default:
        return false;
    }
}

// The largest decoded picture buffer of a level, in macroblocks.
uint32_t maxDpbMbs(int levelIdc, int constraintFlags)
{
    // Level 1.1 with constraint set 3 of the baseline family is level 1b.
    if (levelIdc == 11 && (constraintFlags & 0x10))
        return 396;
    switch (levelIdc) {
    case 9: case 10: return 396;
    case 11: return 900;
    case 12: case 13: case 20: return 2376;
    case 21: return 4752;
    case 22: case 30: return 8100;
    case 31: return 18000;
    case 32: return 20480;
    case 40: case 41: return 32768;
    case 42: return 34816;
    case 50: return 110400;
    case 51: case 52: return 184320;
    // A level not listed gets the largest buffer, so that reorderDepth() errs towards waiting
    // longer rather than showing pictures too early.
    default: return 696320;
    }
}

void skipRefPicListModification(bitReader& in)
{
    if (!in.flag())
        return;
    // Each modification names a picture; a list has at most 32 entries and its end.
    for (int i = 0; i < 33 && !in.failed(); ++i) {
        // Value 3 ends the list; the other values up to 5 are each followed by one number.
        const uint32_t idc = in.ue();
        if (idc == 3)
            return;
        if (idc > 5)
            break;
        in.ue();
    }
    // Never ended: no slice header of this syntax.
    in.fail();
}

void skipWeights(bitReader& in, uint32_t count, bool chroma)
{
    for (uint32_t i = 0; i < count && !in.failed(); ++i) {
        if (in.flag()) {
            in.se();
            in.se();
        }
        // The chroma flag is in the stream only when there is chroma, so chroma must be tested
        // before the bit is read. The four numbers are a weight and an offset for each of two
        // chroma planes.
        if (chroma && in.flag())
            for (int j = 0; j < 4; ++j)
                in.se();
    }
}

} // namespace

uint32_t SequenceParameterSet::reorderDepth() const
{
    if (maxNumReorderFrames)
        return *maxNumReorderFrames;
    // Pictures of the third kind of order count are shown in decoding order.
    if (pocType == 2)
        return 0;
    const bool intraOnly = (profileIdc == 44 || profileIdc == 86 || profileIdc == 100 ||
                            profileIdc == 110 || profileIdc == 122 || profileIdc == 244) &&
                           (constraintFlags & 0x10);
    if (intraOnly)
        return 0;
    const uint64_t frameMbs = uint64_t{widthInMbs} * frameHeightInMbs();
    // A set that was never filled in has size 0; answering the upper limit avoids a division by
    // zero.
    if (frameMbs == 0)
        return 16;
    // The number of whole frames that fit the level's buffer, at most 16. At level 40 a frame of
    // 120 x 68 macroblocks has 8160, and 32768 / 8160 gives 4.
    return static_cast<uint32_t>(std::min<uint64_t>(16, maxDpbMbs(levelIdc, constraintFlags) / frameMbs));
}

int SliceHeader::pictureType() const
{
    static const int kTypes[5] = {2, 3, 1, 6, 5};
    return kTypes[sliceType % 5];
}

std::vector<uint8_t> rbsp(const uint8_t* payload, size_t size, size_t limit)
{
    std::vector<uint8_t> out;
    out.reserve(std::min(size, limit));
    int zeros = 0;
    for (size_t i = 0; i < size && out.size() < limit; ++i) {
        // A 3 after two zeros was inserted by the encoder to keep start codes out of the payload:
        // 00 00 03 01 becomes 00 00 01. The zero count restarts, so the bytes after it are judged
        // afresh.
        if (zeros >= 2 && payload[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = payload[i] == 0 ? zeros + 1 : 0;
        out.push_back(payload[i]);
    }
    return out;
}

std::optional<SequenceParameterSet> readSequenceParameterSet(const uint8_t* nal, size_t size)
{
    if (size < 2 || nalType(nal[0]) != kSequenceParameterSet)
        return std::nullopt;
    const std::vector<uint8_t> bytes = rbsp(nal + 1, size - 1);
    bitReader in(bytes);
    SequenceParameterSet sps;
    sps.profileIdc = static_cast<int>(in.bits(8));
    sps.constraintFlags = static_cast<int>(in.bits(8));
    sps.levelIdc = static_cast<int>(in.bits(8));
    sps.id = in.ueAtMost(31);
    if (highProfile(sps.profileIdc)) {
        sps.chromaFormatIdc = in.ueAtMost(3);
        if (sps.chromaFormatIdc == 3)
            sps.separateColourPlane = in.flag();
        in.ueAtMost(6);
        in.ueAtMost(6);
        in.flag();
        if (in.flag()) {
            // The first six lists have 16 entries and the others 64; only chroma format 3 has
            // twelve lists instead of eight.
            const int lists = sps.chromaFormatIdc != 3 ? 8 : 12;
            for (int i = 0; i < lists && !in.failed(); ++i)
                if (in.flag())
                    skipScalingList(in, i < 6 ? 16 : 64);
        }
    }
    // The stream holds the width less 4, so the bound of 12 keeps it between 4 and 16 bits, which
    // readSliceHeader() later passes to bits().
    sps.log2MaxFrameNum = in.ueAtMost(12) + 4;
    sps.pocType = in.ueAtMost(2);
    if (sps.pocType == 0) {
        sps.log2MaxPocLsb = in.ueAtMost(12) + 4;
    } else if (sps.pocType == 1) {
        sps.deltaPicOrderAlwaysZero = in.flag();
        sps.offsetForNonRefPic = in.se();
        sps.offsetForTopToBottomField = in.se();
        const uint32_t cycle = in.ueAtMost(255);
        for (uint32_t i = 0; i < cycle && !in.failed(); ++i)
            sps.offsetForRefFrame.push_back(in.se());
    }
    sps.maxNumRefFrames = in.ue();
    in.flag();
    sps.widthInMbs = in.ue() + 1;
    // Without frameMbsOnly a map unit covers two macroblock rows of the frame; frameHeightInMbs()
    // does the doubling, so this stays as read.
    sps.heightInMapUnits = in.ue() + 1;
    sps.frameMbsOnly = in.flag();
    if (!sps.frameMbsOnly)
        in.flag();
    in.flag();
    if (in.flag())
        for (int i = 0; i < 4; ++i)
            in.ue();
    if (in.failed())
        return std::nullopt;
    // What the usability information says is welcome; a stream whose information cannot be
    // read is still decoded, without it.
    if (in.flag()) {
        // Reading into a copy means that a failure partway cannot leave half of the timing or
        // reorder values in the set that is returned.
        SequenceParameterSet withVui = sps;
        readVui(in, withVui);
        if (!in.failed())
            return withVui;
    }
    return sps;
}

std::optional<uint32_t> readSequenceParameterSetId(const uint8_t* nal, size_t size)
{
    if (size < 5 || nalType(nal[0]) != kSequenceParameterSet)
        return std::nullopt;
    // Sixteen bytes are enough: 24 fixed bits and the longest number ue() accepts, 63 bits, make
    // 87 bits or 11 bytes.
    const std::vector<uint8_t> bytes = rbsp(nal + 1, size - 1, 16);
    bitReader in(bytes);
    in.bits(24);
    const uint32_t id = in.ueAtMost(31);
    return in.failed() ? std::nullopt : std::optional<uint32_t>(id);
}

std::optional<PictureParameterSet> readPictureParameterSet(const uint8_t* nal, size_t size)
{
    if (size < 2 || nalType(nal[0]) != kPictureParameterSet)
        return std::nullopt;
    const std::vector<uint8_t> bytes = rbsp(nal + 1, size - 1);
    bitReader in(bytes);
    PictureParameterSet pps;
    pps.id = in.ueAtMost(255);
    pps.spsId = in.ueAtMost(31);
    in.flag();
    pps.bottomFieldPicOrderInFramePresent = in.flag();
    const uint32_t groups = in.ueAtMost(7) + 1;
    // A single slice group has no map in the stream. With more, the map type decides which fields
    // follow, and type 1 has none.
    if (groups > 1) {
        const uint32_t mapType = in.ueAtMost(6);
        if (mapType == 0) {
            for (uint32_t i = 0; i < groups; ++i)
                in.ue();
        } else if (mapType == 2) {
            for (uint32_t i = 0; i + 1 < groups; ++i) {
                in.ue();
                in.ue();
            }
        } else if (mapType >= 3 && mapType <= 5) {
            in.flag();
            in.ue();
        } else if (mapType == 6) {
            const uint32_t units = in.ue() + 1;
            int width = 0;
            // Finds the bits needed for a group index: for 5 groups the width grows until 1 << 3 =
            // 8 is no longer below 5, so each index takes 3 bits.
            while ((uint32_t{1} << width) < groups)
                ++width;
            // The unit count comes from the stream unbounded; testing failed() ends the loop soon
            // after the payload runs out.
            for (uint32_t i = 0; i < units && !in.failed(); ++i)
                in.bits(width);
        }
    }
    pps.numRefIdxL0DefaultActive = in.ueAtMost(31) + 1;
    pps.numRefIdxL1DefaultActive = in.ueAtMost(31) + 1;
    pps.weightedPred = in.flag();
    pps.weightedBipredIdc = in.bits(2);
    in.se();
    in.se();
    in.se();
    in.flag();
    in.flag();
    pps.redundantPicCntPresent = in.flag();
    if (in.failed())
        return std::nullopt;
    return pps;
}

std::optional<uint32_t> readPictureParameterSetId(const uint8_t* nal, size_t size)
{
    if (size < 2 || nalType(nal[0]) != kPictureParameterSet)
        return std::nullopt;
    const std::vector<uint8_t> bytes = rbsp(nal + 1, size - 1, 16);
    bitReader in(bytes);
    const uint32_t id = in.ueAtMost(255);
    return in.failed() ? std::nullopt : std::optional<uint32_t>(id);
}

std::optional<ParameterSetKey> readParameterSetKey(const uint8_t* nal, size_t size)
{
    // The empty unit must be turned away here, before nal[0] is read on the next line.
    if (size == 0 || size > kMaxParameterSetBytes)
        return std::nullopt;
    const bool sequence = nalType(nal[0]) == kSequenceParameterSet;
    // Every type but a sequence set goes to the picture set reader, which itself refuses whatever
    // is not a picture set.
    const std::optional<uint32_t> id =
        sequence ? readSequenceParameterSetId(nal, size) : readPictureParameterSetId(nal, size);
    if (!id)
        return std::nullopt;
    return ParameterSetKey{sequence, *id};
}

std::optional<SliceStart> readSliceStart(const uint8_t* nal, size_t size)
{
    if (size < 2 || !startsSlice(nalType(nal[0])))
        return std::nullopt;
    // Three numbers of at most 63 bits make 189 bits, which fit in 24 bytes, so the slice data
    // need not be copied.
    const std::vector<uint8_t> bytes = rbsp(nal + 1, size - 1, 24);
    bitReader in(bytes);
    SliceStart start;
    start.firstMbInSlice = in.ue();
    start.sliceType = in.ueAtMost(9) % 5;
    start.ppsId = in.ueAtMost(255);
    if (in.failed())
        return std::nullopt;
    return start;
}

// The caller must pass the picture set this slice names and the sequence set which that one names.
// The ids are not compared here, and wrong sets would give wrong field widths and so wrong values
// without necessarily failing.
std::optional<SliceHeader> readSliceHeader(const uint8_t* nal, size_t size,
                                           const SequenceParameterSet& sps,
                                           const PictureParameterSet& pps)
{
    if (size < 2 || !startsSlice(nalType(nal[0])))
        return std::nullopt;
    // The header ends long before this; a picture's data is never copied whole for it.
    constexpr size_t kHeaderBytes = 4096;
    const std::vector<uint8_t> bytes = rbsp(nal + 1, size - 1, kHeaderBytes);
    bitReader in(bytes);
    SliceHeader slice;
    slice.nalRefIdc = nalRefIdc(nal[0]);
    slice.idr = nalType(nal[0]) == kIdrSlice;
    slice.firstMbInSlice = in.ue();
    slice.sliceType = in.ueAtMost(9) % 5;
    slice.ppsId = in.ueAtMost(255);
    if (sps.separateColourPlane)
        in.bits(2);
    slice.frameNum = in.bits(static_cast<int>(sps.log2MaxFrameNum));
    if (!sps.frameMbsOnly) {
        slice.fieldPic = in.flag();
        if (slice.fieldPic)
            slice.bottomField = in.flag();
    }
    if (slice.idr)
        slice.idrPicId = in.ue();
    // Order count type 0 sends the low bits of the count, type 1 sends deltas unless they are
    // declared to be zero, and type 2 sends nothing. The second delta describes the bottom field
    // of a frame, so a field picture has none.
    if (sps.pocType == 0) {
        slice.pocLsb = in.bits(static_cast<int>(sps.log2MaxPocLsb));
        if (pps.bottomFieldPicOrderInFramePresent && !slice.fieldPic)
            slice.deltaPocBottom = in.se();
    } else if (sps.pocType == 1 && !sps.deltaPicOrderAlwaysZero) {
        slice.deltaPoc[0] = in.se();
        if (pps.bottomFieldPicOrderInFramePresent && !slice.fieldPic)
            slice.deltaPoc[1] = in.se();
    }
    if (pps.redundantPicCntPresent)
        in.ue();
    const bool b = slice.sliceType == 1;
    const bool p = slice.sliceType == 0 || slice.sliceType == 3;
    if (b)
        in.flag();
    // The picture set's defaults hold unless the slice overrides them. The counts matter below
    // because skipWeights() must step over one entry per reference.
    uint32_t l0 = pps.numRefIdxL0DefaultActive;
    uint32_t l1 = pps.numRefIdxL1DefaultActive;
    if (p || b) {
        if (in.flag()) {
            l0 = in.ueAtMost(31) + 1;
            if (b)
                l1 = in.ueAtMost(31) + 1;
        }
    }
    if (slice.sliceType != 2 && slice.sliceType != 4) {
        skipRefPicListModification(in);
        if (b)
            skipRefPicListModification(in);
    }
    // Only explicit weighting puts a table in the header: B slices have one when the mode is 1,
    // not for the other modes.
    if ((pps.weightedPred && p) || (pps.weightedBipredIdc == 1 && b)) {
        const bool chroma = !sps.separateColourPlane && sps.chromaFormatIdc != 0;
        in.ue();
        if (chroma)
            in.ue();
        skipWeights(in, l0, chroma);
        if (b)
            skipWeights(in, l1, chroma);
    }
    // Reference marking is present only in units with a nonzero nalRefIdc. An IDR slice has two
    // flags instead of the list of operations.
    if (slice.nalRefIdc != 0) {
        if (slice.idr) {
            in.flag();
            in.flag();
        } else if (in.flag()) {
            // At most one operation per reference picture and the end.
            for (int i = 0; i < 66 && !in.failed(); ++i) {
                const uint32_t operation = in.ueAtMost(6);
                if (operation == 0)
                    break;
                if (operation == 5)
                    slice.mmco5 = true;
                // The tests are separate because operation 3 takes two numbers and passes two of
                // them; 1, 2, 4 and 6 take one, and 5 takes none.
                if (operation == 1 || operation == 3)
                    in.ue();
                if (operation == 2)
                    in.ue();
                if (operation == 3 || operation == 6)
                    in.ue();
                if (operation == 4)
                    in.ue();
            }
        }
    }
    if (in.failed())
        return std::nullopt;
    return slice;
}

std::optional<uint32_t> readRecoveryPoint(const uint8_t* nal, size_t size)
{
    if (size < 2 || nalType(nal[0]) != kSei)
        return std::nullopt;
    const std::vector<uint8_t> bytes = rbsp(nal + 1, size - 1);
    size_t at = 0;
    // The byte 0x80 where a message would begin is the stop bit with its padding, so the messages
    // are over.
    while (at < bytes.size() && bytes[at] != 0x80) {
        uint32_t type = 0;
        // Type and length are each a run of 0xFF bytes, counted as 255 apiece, plus one last byte
        // below that: FF 05 means 260.
        while (at < bytes.size() && bytes[at] == 0xFF)
            type += bytes[at++];
        if (at >= bytes.size())
            break;
        type += bytes[at++];
        size_t length = 0;
        while (at < bytes.size() && bytes[at] == 0xFF)
            length += bytes[at++];
        if (at >= bytes.size())
            break;
        length += bytes[at++];
        // Comparing with what remains avoids adding a length from the stream to the position; a
        // message that overruns the unit ends the search.
        if (length > bytes.size() - at)
            break;
        if (type == 6) {
            // The payload gets its own copy so that a short message fails in the reader instead of
            // borrowing bits from the next one.
            const std::vector<uint8_t> payload(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            bitReader in(payload);
            const uint32_t frames = in.ue();
            if (!in.failed())
                return frames;
        }
        at += length;
    }
    return std::nullopt;
}

} // namespace h264
