#include "strelka/CAccessUnitParser.h"

#include "strelka/CLogHandler.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <climits>
#include <optional>

namespace {

bool isSlice(int type)
{
    // Coded slices and slice data partitions, of IDR pictures and of others.
    return type >= 1 && type <= 5;
}

// Hands each NAL unit of a unit, header byte first, to `visit` until it answers false: up to where
// the next one's start code begins (zero bytes before a start code belong to it).
template <typename Visit>
void eachNalUnit(const uint8_t* data, size_t size, Visit visit)
{
    size_t header = 0;
    bool inUnit = false;
    auto visitUpTo = [&](size_t end) {
        while (end > header && data[end - 1] == 0)
            --end;
        return visit(data + header, end - header);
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

// Reads the unsigned Exp-Golomb number a payload begins with, emulation prevention bytes skipped;
// none when the payload ends first.
std::optional<uint32_t> readUe(const uint8_t* payload, size_t size)
{
    size_t bit = 0;
    std::vector<uint8_t> rbsp;
    for (size_t i = 0; i < size && rbsp.size() < 16; ++i) {
        if (i >= 2 && payload[i] == 3 && payload[i - 1] == 0 && payload[i - 2] == 0)
            continue;
        rbsp.push_back(payload[i]);
    }
    auto bitAt = [&](size_t n) { return (rbsp[n / 8] >> (7 - n % 8)) & 1; };
    int zeros = 0;
    for (;; ++zeros, ++bit) {
        if (bit >= rbsp.size() * 8 || zeros > 31)
            return std::nullopt;
        if (bitAt(bit))
            break;
    }
    ++bit;
    uint32_t value = 0;
    for (int i = 0; i < zeros; ++i, ++bit) {
        if (bit >= rbsp.size() * 8)
            return std::nullopt;
        value = value << 1 | static_cast<uint32_t>(bitAt(bit));
    }
    return (uint32_t{1} << zeros) - 1 + value;
}

} // namespace

CAccessUnitParser::CAccessUnitParser(const CLogHandler* log)
    : m_log(log)
{
    open();
}

CAccessUnitParser::~CAccessUnitParser()
{
    close();
}

bool CAccessUnitParser::open()
{
    // The parser needs a context to write what it learns of the stream into; no codec is opened.
    m_context = avcodec_alloc_context3(nullptr);
    m_parser = av_parser_init(AV_CODEC_ID_H264);
    if (m_context && m_parser)
        return true;
    log(m_log, 0, "Could not init av parser");
    close();
    return false;
}

void CAccessUnitParser::close()
{
    if (m_parser)
        av_parser_close(m_parser);
    m_parser = nullptr;
    avcodec_free_context(&m_context);
}

void CAccessUnitParser::feed(const uint8_t* data, size_t size, const UnitHandler& onUnit,
                             const PictureHandler& onPicture)
{
    if (!m_parser || !data)
        return;
    // The parser reads a little past the end of its input: it gets a padded copy.
    m_input.assign(data, data + size);
    m_input.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    uint8_t* in = m_input.data();
    while (size > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int part = static_cast<int>(std::min<size_t>(size, INT_MAX));
        const int used = av_parser_parse2(m_parser, m_context, &out, &outSize, in, part,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0 || (used == 0 && outSize == 0))
            break;
        in += used;
        size -= static_cast<size_t>(used);
        if (outSize > 0)
            take(out, outSize, onUnit, onPicture);
    }
}

void CAccessUnitParser::restart(const UnitHandler& onUnit, const PictureHandler& onPicture)
{
    if (m_parser) {
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(m_parser, m_context, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, 0);
        if (outSize > 0)
            take(out, outSize, onUnit, onPicture);
    }
    completePendingField(onPicture);
    close();
    open();
    m_pictures = 0;
}

void CAccessUnitParser::take(uint8_t* data, int size, const UnitHandler& onUnit,
                             const PictureHandler& onPicture)
{
    Unit unit;
    unit.data = data;
    unit.size = static_cast<size_t>(size);
    unit.timeBaseNum = m_context->time_base.num;
    unit.timeBaseDen = m_context->time_base.den;
    const bool slice = keepParameterSets(data, unit.size);
    unit.parameterSets = m_parameterSets.data();
    unit.parameterSetsSize = m_parameterSets.size();
    // A unit of parameter sets or supplemental information alone makes no picture.
    if (!slice) {
        // Goes to the decoder with the picture before it, and counts as none.
        unit.picture = m_pictures;
        onUnit(unit);
        return;
    }
    const int type = m_parser->pict_type;
    unit.pictureType = type >= AV_PICTURE_TYPE_I && type <= AV_PICTURE_TYPE_BI ? type : 0;
    const int structure = m_parser->picture_structure;
    const bool field = structure == AV_PICTURE_STRUCTURE_TOP_FIELD ||
                       structure == AV_PICTURE_STRUCTURE_BOTTOM_FIELD;

    // The parser tells a field order only for the second field of a pair: the same frame number
    // as the field before, the other parity.
    if (field && m_fieldPending && structure != m_pendingParity &&
        m_parser->field_order != AV_FIELD_UNKNOWN) {
        // The second field: the decoder gives out the frame once it has both. Decoding never
        // starts with it.
        unit.picture = m_pendingPicture;
        m_fieldPending = false;
        onUnit(unit);
        onPicture(m_pendingPicture, m_pendingType);
        return;
    }
    completePendingField(onPicture);
    unit.picture = ++m_pictures;
    unit.key = m_parser->key_frame == 1 || unit.pictureType == AV_PICTURE_TYPE_I;
    onUnit(unit);
    if (field) {
        m_fieldPending = true;
        m_pendingPicture = unit.picture;
        m_pendingParity = structure;
        m_pendingType = unit.pictureType;
    } else {
        onPicture(unit.picture, unit.pictureType);
    }
}

void CAccessUnitParser::completePendingField(const PictureHandler& onPicture)
{
    if (!m_fieldPending)
        return;
    m_fieldPending = false;
    onPicture(m_pendingPicture, m_pendingType);
}

bool CAccessUnitParser::keepParameterSets(const uint8_t* data, size_t size)
{
    bool slice = false;
    bool changed = false;
    // Parameter sets come ahead of a picture's slices: the look ends at the first slice.
    eachNalUnit(data, size, [&](const uint8_t* nal, size_t length) {
        if (length < 1)
            return true;
        const int type = nal[0] & 0x1F;
        if (isSlice(type)) {
            slice = true;
            return false;
        }
        // A sequence set's id follows its profile, constraint and level bytes; a picture set's
        // comes first.
        std::optional<uint32_t> id;
        if (type == 7 && length > 4)
            id = readUe(nal + 4, length - 4);
        else if (type == 8 && length > 1)
            id = readUe(nal + 1, length - 1);
        if (!id)
            return true;
        std::vector<uint8_t>& kept = m_parameterSetsById[{type, *id}];
        if (kept.size() != length || !std::equal(kept.begin(), kept.end(), nal)) {
            kept.assign(nal, nal + length);
            changed = true;
        }
        return true;
    });
    if (changed) {
        // Sequence sets first: a picture set refers to one.
        static const uint8_t kStartCode[4] = {0, 0, 0, 1};
        m_parameterSets.clear();
        for (const auto& [key, nal] : m_parameterSetsById) {
            m_parameterSets.insert(m_parameterSets.end(), kStartCode, kStartCode + 4);
            m_parameterSets.insert(m_parameterSets.end(), nal.begin(), nal.end());
        }
    }
    return slice;
}
