/*
 * Turns chunks of H.264 byte stream into access units for a decoder and pictures for an index.
 * feed() cuts a chunk into NAL units, and takeNal() gathers them in m_current, holding units that
 * may belong to the next picture in m_pending. Often only a later unit shows that a picture is
 * over; complete() then hands out the unit, works out the display order and reports the picture,
 * after joining two fields into one. Parameter sets are kept across units, since slices can be
 * read only with them.
 */
#include "strelka/CAccessUnitParser.h"

#include <algorithm>
#include <climits>

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

// Euclid's algorithm: for 2 and 50 the pair goes (2, 50), (50, 2), (2, 0), and the answer is 2.
uint64_t greatestCommonDivisor(uint64_t a, uint64_t b)
{
    while (b != 0) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The time base num/den, reduced and brought within the range of an int.
void timeBase(uint32_t num, uint32_t den, int& outNum, int& outDen)
{
    // 0/0 stands for an unknown time base, when either number is missing.
    outNum = 0;
    outDen = 0;
    if (num == 0 || den == 0)
        return;
    uint64_t n = num;
    uint64_t d = den;
    const uint64_t divisor = greatestCommonDivisor(n, d);
    n /= divisor;
    d /= divisor;
    // Halving both keeps the ratio roughly, and the floor of 1 keeps either from becoming 0:
    // 1/4294967295 becomes 1/2147483647 in one round.
    while (n > INT_MAX || d > INT_MAX) {
        n = std::max<uint64_t>(1, n / 2);
        d = std::max<uint64_t>(1, d / 2);
    }
    outNum = static_cast<int>(n);
    outDen = static_cast<int>(d);
}

} // namespace

void CAccessUnitParser::Piece::append(const uint8_t* nal, size_t size, uint64_t position,
                                      uint64_t nalEnd, bool isRecorded)
{
    bytes.insert(bytes.end(), kStartCode, kStartCode + 4);
    bytes.insert(bytes.end(), nal, nal + size);
    if (!isRecorded)
        return;
    if (!recorded)
        begin = position;
    recorded = true;
    end = nalEnd;
}

// Puts the other piece's bytes behind this one's and empties it. The slice fields are not carried
// over, which holds because m_pending never receives a slice.
void CAccessUnitParser::Piece::take(Piece& other)
{
    if (other.empty())
        return;
    bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
    if (other.recorded) {
        if (!recorded)
            begin = other.begin;
        recorded = true;
        end = other.end;
    }
    recoveryPoint = recoveryPoint || other.recoveryPoint;
    other = Piece{};
}

// A chunk has to hold whole NAL units: bytes before its first start code are skipped, and its last
// unit ends with the chunk. For 0 0 0 1 67 AA 0 0 0 1 68 (hex) the first unit covers offsets 0 to
// 6 with payload 67 AA, and the second runs from 6 to the end at 11.
void CAccessUnitParser::feed(const Chunk& chunk, const UnitHandler& onUnit,
                             const PictureHandler& onPicture)
{
    if (!chunk.data)
        return;
    const uint8_t* data = chunk.data;
    const size_t size = chunk.size;
    // Each unit reaches from its start code (with the zero byte of a four-byte one) to where the
    // next start code begins, so the units of a recording cover it without a gap.
    auto startCodeAt = [&](size_t at) {
        return at + 3 <= size && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1;
    };
    size_t at = 0;
    while (at < size && !startCodeAt(at))
        ++at;
    while (at < size) {
        const size_t unitBegin = at > 0 && data[at - 1] == 0 ? at - 1 : at;
        const size_t payload = at + 3;
        size_t next = payload;
        while (next < size && !startCodeAt(next))
            ++next;
        // A zero byte just before the next start code belongs to that start code, so this unit
        // ends one byte earlier.
        size_t unitEnd = next;
        if (next < size && next > payload && data[next - 1] == 0)
            --unitEnd;
        // Zeros that trail the payload are padding: the NAL unit goes on without them, but they
        // still count in its range, so the ranges stay without gaps.
        size_t payloadEnd = unitEnd;
        while (payloadEnd > payload && data[payloadEnd - 1] == 0)
            --payloadEnd;
        // An empty unit is passed over, so takeNal() can read nal[0] without asking.
        if (payloadEnd > payload)
            takeNal(data + payload, payloadEnd - payload, chunk.position + unitBegin,
                    chunk.position + (next < size ? unitEnd : size), chunk, onUnit, onPicture);
        at = next;
    }
}

void CAccessUnitParser::takeNal(const uint8_t* nal, size_t size, uint64_t position, uint64_t end,
                                const Chunk& chunk, const UnitHandler& onUnit,
                                const PictureHandler& onPicture)
{
    // A unit grown past its bound goes as it stands; what follows begins the next one.
    if (m_current.bytes.size() + m_pending.bytes.size() > m_maxUnitBytes) {
        m_current.take(m_pending);
        complete(onUnit, onPicture);
    }
    const int type = h264::nalType(nal[0]);
    if (h264::startsSlice(type)) {
        const Slice slice = readSlice(nal, size);
        // The comparison must come before m_pending is taken: if this slice begins a picture, the
        // old unit is completed first and the waiting units go into the new one; if not, they stay
        // with the current picture.
        bool first = !m_current.hasSlice;
        if (!first && beginsPicture(slice)) {
            complete(onUnit, onPicture);
            first = true;
        }
        m_current.take(m_pending);
        if (first) {
            m_current.hasSlice = true;
            m_current.serial = ++m_serial;
            m_current.first = slice;
            m_current.epoch = m_epoch;
            // A unit has the time of the chunk that brought its first slice.
            m_current.presentationTime = chunk.presentationTime;
        }
        m_current.lastFirstMb = slice.firstMb;
        m_current.append(nal, size, position, end, chunk.recorded);
        return;
    }
    // A delimiter opens a new unit, so whatever waits in m_pending came before it and goes to the
    // old one. If no slice has arrived yet, nothing is completed and the delimiter joins the unit
    // being gathered.
    if (type == h264::kAccessUnitDelimiter) {
        m_current.take(m_pending);
        if (m_current.hasSlice)
            complete(onUnit, onPicture);
        m_current.append(nal, size, position, end, chunk.recorded);
        return;
    }
    if (h264::mayBeginAccessUnit(type)) {
        if (type == h264::kSequenceParameterSet || type == h264::kPictureParameterSet)
            keepParameterSet(nal, size);
        // After the slices of a picture, the next slice tells whether they begin the next one.
        Piece& to = m_current.hasSlice ? m_pending : m_current;
        to.append(nal, size, position, end, chunk.recorded);
        // The mark stays with the piece that holds the message and passes on through take(), so it
        // reaches the picture it precedes.
        if (type == h264::kSei && h264::readRecoveryPoint(nal, size))
            to.recoveryPoint = true;
        return;
    }
    // Filler, slice data partitions, extensions: part of the picture they follow.
    m_current.take(m_pending);
    m_current.append(nal, size, position, end, chunk.recorded);
    // Nothing more can join the picture after these, so it goes out at once without waiting for
    // the next slice.
    if ((type == h264::kEndOfSequence || type == h264::kEndOfStream) && m_current.hasSlice)
        complete(onUnit, onPicture);
}

// Gives as much as can be read: without a readable start a default slice, without the parameter
// sets it names only firstMb, otherwise the sequence set and perhaps a header. The slice holds its
// own copy of the sequence set, so a later set with the same id does not change a picture already
// begun.
CAccessUnitParser::Slice CAccessUnitParser::readSlice(const uint8_t* nal, size_t size) const
{
    Slice slice;
    const std::optional<h264::SliceStart> start = h264::readSliceStart(nal, size);
    if (!start)
        return slice;
    slice.firstMb = start->firstMbInSlice;
    const auto pps = m_pps.find(start->ppsId);
    if (pps == m_pps.end())
        return slice;
    const auto sps = m_sps.find(pps->second.spsId);
    if (sps == m_sps.end())
        return slice;
    slice.sps = sps->second;
    slice.header = h264::readSliceHeader(nal, size, sps->second, pps->second);
    return slice;
}

// The slice is compared with the last slice's position and the first slice's header. First
// macroblocks 0, 40, 80 and then 0 again begin a new picture at the second 0. Without both headers
// only that position can decide.
bool CAccessUnitParser::beginsPicture(const Slice& slice) const
{
    // A first macroblock at or before the last slice's starts the picture anew, as FFmpeg's
    // parser has it; the headers tell the rest.
    if (slice.firstMb <= m_current.lastFirstMb)
        return true;
    const std::optional<h264::SliceHeader>& a = m_current.first.header;
    const std::optional<h264::SliceHeader>& b = slice.header;
    if (!a || !b || !slice.sps)
        return false;
    // Some fields count only in context: the parity for field pictures, the IDR id when both are
    // IDR. Of nalRefIdc only zero against non-zero matters, so slices with 1 and 2 can share a
    // picture.
    if (a->frameNum != b->frameNum || a->ppsId != b->ppsId || a->fieldPic != b->fieldPic ||
        (a->fieldPic && a->bottomField != b->bottomField) ||
        (a->nalRefIdc == 0) != (b->nalRefIdc == 0) || a->idr != b->idr ||
        (a->idr && a->idrPicId != b->idrPicId))
        return true;
    if (slice.sps->pocType == 0)
        return a->pocLsb != b->pocLsb || a->deltaPocBottom != b->deltaPocBottom;
    if (slice.sps->pocType == 1)
        return a->deltaPoc[0] != b->deltaPoc[0] || a->deltaPoc[1] != b->deltaPoc[1];
    return false;
}

void CAccessUnitParser::keepParameterSet(const uint8_t* nal, size_t size)
{
    // What a stream may name is bounded (32 sequence sets, 256 picture sets), and so is each.
    const std::optional<h264::ParameterSetKey> key = h264::readParameterSetKey(nal, size);
    if (!key)
        return;
    const bool sequence = key->sequence;
    const uint32_t id = key->id;
    std::vector<uint8_t>& kept = sequence ? m_spsBytes[id] : m_ppsBytes[id];
    // Streams tend to repeat their sets; the same bytes again need neither parsing nor a rebuilt
    // block.
    if (kept.size() == size && std::equal(kept.begin(), kept.end(), nal))
        return;
    kept.assign(nal, nal + size);
    if (sequence) {
        // A set that cannot be parsed removes the older one of that id, so that no slice is read
        // with outdated values. Its raw bytes are still kept for the decoder.
        if (auto sps = h264::readSequenceParameterSet(nal, size))
            m_sps[id] = *sps;
        else
            m_sps.erase(id);
    } else {
        if (auto pps = h264::readPictureParameterSet(nal, size))
            m_pps[id] = *pps;
        else
            m_pps.erase(id);
    }
    // Sequence sets first: a picture set refers to one.
    m_parameterSetBytes.clear();
    for (const auto* sets : {&m_spsBytes, &m_ppsBytes})
        for (const auto& [setId, bytes] : *sets) {
            m_parameterSetBytes.insert(m_parameterSetBytes.end(), kStartCode, kStartCode + 4);
            m_parameterSetBytes.insert(m_parameterSetBytes.end(), bytes.begin(), bytes.end());
        }
}

void CAccessUnitParser::complete(const UnitHandler& onUnit, const PictureHandler& onPicture)
{
    // The members are emptied before the handlers run. The bytes move to m_unitBytes, which keeps
    // the pointers in `unit` valid through the call; the next completed unit replaces them, so a
    // handler that needs them longer must copy.
    Piece piece = std::move(m_current);
    m_current = Piece{};
    const uint64_t serial = piece.serial;
    m_unitBytes = std::move(piece.bytes);

    Unit unit;
    unit.data = m_unitBytes.data();
    unit.size = m_unitBytes.size();
    unit.parameterSets = m_parameterSetBytes.data();
    unit.parameterSetsSize = m_parameterSetBytes.size();
    unit.presentationTime = piece.presentationTime;
    if (!piece.hasSlice) {
        // Parameter sets or supplemental information alone: they go to the decoder with the
        // picture before them and make no picture.
        onUnit(unit);
        return;
    }

    const Slice& slice = piece.first;
    const std::optional<h264::SliceHeader>& header = slice.header;
    const bool field = header && header->fieldPic;
    // A second field has the frame number of the held one and the opposite parity. Anything else
    // means the held field stays alone, and it is reported before this picture so that pictures
    // keep their decoding order.
    const bool second = field && m_held && header->frameNum == m_held->frameNum &&
                        header->bottomField != m_held->bottom;
    if (m_held && !second)
        releaseHeldField(onPicture);

    const std::optional<int64_t> counted =
        header && slice.sps ? pictureOrderCount(*header, *slice.sps) : std::nullopt;
    // Without a count a picture is shown in decoding order, after the one before it.
    const int64_t poc = counted ? *counted : m_lastPoc <= INT64_MAX - 2 ? m_lastPoc + 2 : INT64_MAX;
    // Kept for counted pictures too, so a picture without a count follows on: after 8 it gets 10.
    m_lastPoc = poc;
    const int pictureType = header ? header->pictureType() : 0;
    const bool key = header && (header->idr || header->sliceType == 2 || header->sliceType == 4 ||
                                piece.recoveryPoint);

    // Both fields carry the first one's id and position, so what is decoded from either leads to
    // the same picture.
    unit.picture = second ? m_held->picture.id : serial;
    unit.picturePosition = second ? m_held->picture.position : piece.begin;
    // Decoding never starts with a second field.
    unit.key = key && !second;
    unit.secondField = second;
    if (slice.sps)
        timeBase(slice.sps->numUnitsInTick, slice.sps->timeScale, unit.timeBaseNum,
                 unit.timeBaseDen);
    // The unit goes out before its picture is reported, and for a first field well before: its
    // picture waits for the partner.
    onUnit(unit);

    if (second) {
        Picture& pair = m_held->picture;
        if (piece.recorded) {
            if (!pair.recorded)
                pair.position = piece.begin;
            pair.recorded = true;
            // The length covers both fields, from the first recorded byte of the pair to the end
            // of the second field.
            pair.length = piece.end - pair.position;
        }
        // A frame is ordered by its earlier field: 8 and 9 give 8.
        pair.pictureOrderCount = std::min(pair.pictureOrderCount, poc);
        // `pair` refers into m_held, so the picture is copied before the reset.
        const Picture done = pair;
        m_held.reset();
        onPicture(done);
        return;
    }

    Picture picture;
    picture.id = serial;
    picture.pictureType = pictureType;
    picture.key = key;
    picture.recorded = piece.recorded;
    picture.position = piece.recorded ? piece.begin : 0;
    picture.length = piece.recorded ? piece.end - piece.begin : 0;
    // After either of these, counts start anew and cannot be compared with earlier ones.
    picture.newSequence = header && (header->idr || header->mmco5);
    picture.pictureOrderCount = poc;
    picture.reorderDepth = slice.sps ? slice.sps->reorderDepth() : 0;
    picture.epoch = piece.epoch;
    if (field) {
        m_held = HeldField{picture, header->frameNum, header->bottomField};
        return;
    }
    onPicture(picture);
}

void CAccessUnitParser::releaseHeldField(const PictureHandler& onPicture)
{
    if (!m_held)
        return;
    const Picture alone = m_held->picture;
    m_held.reset();
    onPicture(alone);
}

// The held field is reported first and so keeps the old epoch. A unit whose first slice has
// already arrived keeps its epoch too; the new number applies to pictures begun later.
void CAccessUnitParser::restart(const PictureHandler& onPicture)
{
    releaseHeldField(onPicture);
    ++m_epoch;
}

// Forgets the unfinished unit, the waiting units and a held field without reporting them, and
// clears the state that counts build on. Parameter sets, serial and epoch stay, so ids are not
// used twice and slices after the jump can be read without waiting for new sets.
void CAccessUnitParser::reposition()
{
    m_current = Piece{};
    m_pending = Piece{};
    m_held.reset();
    m_prevRefPocMsb = 0;
    m_prevRefPocLsb = 0;
    m_prevFrameNumOffset = 0;
    m_prevFrameNum = 0;
    m_prevHadMmco5 = false;
    m_lastPoc = 0;
}

// Works out the display order by the sequence's pocType and updates the state the next call builds
// on, so it must be called once per picture, in decoding order.
std::optional<int64_t> CAccessUnitParser::pictureOrderCount(const h264::SliceHeader& h,
                                                            const h264::SequenceParameterSet& sps)
{
    // The first kind of count multiplies and adds the sequence's offsets, each up to 32 bits:
    // a stream that says so overflows any integer, and its pictures have no count.
    bool fits = true;
    const auto add = [&fits](int64_t a, int64_t b) {
        int64_t sum = 0;
        // Once a sum has failed, `fits` stays false and later sums are skipped; the result is then
        // thrown away at the end.
        fits = fits && !__builtin_add_overflow(a, b, &sum);
        return sum;
    };
    const bool topField = h.fieldPic && !h.bottomField;
    const bool bottomField = h.fieldPic && h.bottomField;
    int64_t top = 0;
    int64_t bottom = 0;
    if (sps.pocType == 0) {
        const int64_t prevMsb = h.idr ? 0 : m_prevRefPocMsb;
        const int64_t prevLsb = h.idr ? 0 : m_prevRefPocLsb;
        const int64_t maxLsb = int64_t{1} << sps.log2MaxPocLsb;
        const int64_t lsb = h.pocLsb;
        int64_t msb = prevMsb;
        // Only the low part of the count is sent, and a jump of half its range means it wrapped.
        // With maxLsb 16, going from 14 to 2 raises msb by 16 and gives 18; going back from 2 to
        // 14 lowers it by 16.
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2)
            msb = prevMsb + maxLsb;
        else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2)
            msb = prevMsb - maxLsb;
        top = msb + lsb;
        bottom = h.fieldPic ? msb + lsb : top + h.deltaPocBottom;
        // Pictures that are not references leave the state alone: the next low part is measured
        // against the last reference.
        if (h.nalRefIdc != 0) {
            if (h.mmco5) {
                // The counts become relative to the picture itself.
                const int64_t temp = topField ? top : bottomField ? bottom : std::min(top, bottom);
                m_prevRefPocMsb = 0;
                m_prevRefPocLsb = bottomField ? 0 : static_cast<uint32_t>(top - temp);
            } else {
                m_prevRefPocMsb = msb;
                m_prevRefPocLsb = h.pocLsb;
            }
        }
    } else {
        const int64_t maxFrameNum = int64_t{1} << sps.log2MaxFrameNum;
        int64_t frameNumOffset = 0;
        if (!h.idr) {
            const int64_t prevOffset = m_prevHadMmco5 ? 0 : m_prevFrameNumOffset;
            // A smaller frame number means it wrapped: with maxFrameNum 16, going from 15 to 0
            // adds 16 to the offset, so the running number goes on from 15 to 16.
            frameNumOffset = m_prevFrameNum > h.frameNum ? prevOffset + maxFrameNum : prevOffset;
        }
        if (sps.pocType == 1) {
            const int64_t cycle = static_cast<int64_t>(sps.offsetForRefFrame.size());
            // Without offsets there is no cycle to divide by; the number stays 0 and the block
            // below is skipped.
            int64_t absFrameNum = cycle != 0 ? frameNumOffset + h.frameNum : 0;
            if (h.nalRefIdc == 0 && absFrameNum > 0)
                --absFrameNum;
            int64_t expected = 0;
            if (absFrameNum > 0) {
                // At most 255 offsets of 32 bits: the sum fits.
                int64_t perCycle = 0;
                for (int32_t offset : sps.offsetForRefFrame)
                    perCycle += offset;
                // Whole cycles first, then the rest one by one. With offsets {2, 4} and
                // absFrameNum 5 there are 2 cycles of 6, and one more offset of 2 makes 14.
                const int64_t cycles = (absFrameNum - 1) / cycle;
                fits = fits && !__builtin_mul_overflow(cycles, perCycle, &expected);
                for (int64_t i = 0; i <= (absFrameNum - 1) % cycle; ++i)
                    expected = add(expected, sps.offsetForRefFrame[static_cast<size_t>(i)]);
            }
            if (h.nalRefIdc == 0)
                expected = add(expected, sps.offsetForNonRefPic);
            if (!h.fieldPic) {
                top = add(expected, h.deltaPoc[0]);
                bottom = add(top, int64_t{sps.offsetForTopToBottomField} + h.deltaPoc[1]);
            } else if (topField) {
                top = add(expected, h.deltaPoc[0]);
            } else {
                bottom = add(expected, int64_t{sps.offsetForTopToBottomField} + h.deltaPoc[0]);
            }
        } else {
            // Here display follows decoding: running number 16 gives 32, or 31 for a picture that
            // is no reference, which places it just before a reference of the same number.
            const int64_t count = 2 * (frameNumOffset + h.frameNum);
            top = bottom = h.idr ? 0 : h.nalRefIdc == 0 ? count - 1 : count;
        }
        m_prevFrameNumOffset = frameNumOffset;
    }
    // After a reset the frame number counts as 0.
    m_prevFrameNum = h.mmco5 ? 0 : h.frameNum;
    m_prevHadMmco5 = h.mmco5;
    // Checked only after the state is updated, so a picture without a count does not disturb the
    // frame numbering of those after it.
    if (!fits)
        return std::nullopt;
    // A field has its own count; a frame takes the smaller of its two.
    int64_t poc = topField ? top : bottomField ? bottom : std::min(top, bottom);
    if (h.mmco5)
        poc = 0;
    return poc;
}
