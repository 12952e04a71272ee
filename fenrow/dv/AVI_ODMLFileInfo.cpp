/*
 * Builds the byte images of an AVI file's fixed parts: the header block, the first sector of a
 * further RIFF and the JUNK tail of the old index. The builders put the record structs and chunk
 * tags at fixed offsets, so the constants, the struct sizes and the list sizes have to change
 * together. headerJunkSize does the one padding calculation, and the block size and the position
 * of the movi size both follow from it.
 */
#include "fenrow/dv/AVI_ODMLFileInfo.h"

#include "fenrow/dv/internal/littleEndian.h"

#include <cstring>

namespace vvideo {

using internal::fourcc;
using internal::putLE32;

namespace {

// The fixed part of the header block: RIFF, hdrl with avih, strl (strh, strf, indx) and odml.
constexpr uint32_t kHdrlListSize = 16844;
// A list size counts from the list's type code, just behind the size field: strl starts at 96, and
// 96 + 16500 is 16596, where the odml list begins.
constexpr uint32_t kStrlListSize = 16500;
constexpr uint32_t kOdmlListSize = 260;
constexpr uint32_t kDmlhSize = 248;
constexpr uint32_t kJunkSizeField = 16868; // the header JUNK's size field
constexpr uint32_t kMainHeaderAt = 32;
constexpr uint32_t kStreamHeaderAt = 108;
constexpr uint32_t kFormatAt = 172;
constexpr uint32_t kSuperIndexAt = 212;
constexpr uint32_t kOdmlAt = 16596;

} // namespace

AVI_ODMLFileInfo::AVI_ODMLFileInfo()
{
    // The record structs have no initialisers of their own, so their fields would be indeterminate
    // without this.
    _resetRecords();
}

AVI_ODMLFileInfo::~AVI_ODMLFileInfo() = default;

void AVI_ODMLFileInfo::_resetRecords()
{
    std::memset(&_mainHeader, 0, sizeof _mainHeader);
    _streams.clear();
    _dmlhTotalFrames = 0;
    std::memset(&_superIndex, 0, sizeof _superIndex);
    std::memset(&_stdIndex, 0, sizeof _stdIndex);
    std::memset(&_oldIndex, 0, sizeof _oldIndex);
}

uint32_t AVI_ODMLFileInfo::headerJunkSize(uint32_t sectorSize)
{
    // The first frame chunk starts on the first sector boundary behind the JUNK header that
    // leaves room for that header itself.
    uint32_t gap = sectorSize - kJunkSizeField % sectorSize;
    // Counted from the JUNK size field, 16 bytes are always taken: the field itself and the 12
    // bytes that open the movi list. With 512-byte sectors the gap is 512 - 484 = 28, which leaves
    // 12.
    if (gap < 16)
        gap += sectorSize;
    return gap - 16;
}

uint32_t AVI_ODMLFileInfo::headerBlockSize(uint32_t sectorSize)
{
    return kJunkSizeField + 4 + headerJunkSize(sectorSize) + 12;
}

uint64_t AVI_ODMLFileInfo::moviSizeField(uint32_t sectorSize)
{
    // This is 8 bytes before the end of the block, 16888 on 512-byte sectors, and must match where
    // _buildHeaderBlock stores moviSize.
    return kJunkSizeField + 4 + headerJunkSize(sectorSize) + 4;
}

void AVI_ODMLFileInfo::_buildHeaderBlock(unsigned char* out, uint32_t sectorSize, uint32_t riffSize,
                                         uint32_t moviSize) const
{
    const uint32_t size = headerBlockSize(sectorSize);
    std::memset(out, 0, size);
    putLE32(out + 0, fourcc("RIFF"));
    putLE32(out + 4, riffSize);
    putLE32(out + 8, fourcc("AVI "));
    putLE32(out + 12, fourcc("LIST"));
    putLE32(out + 16, kHdrlListSize);
    putLE32(out + 20, fourcc("hdrl"));
    putLE32(out + 24, fourcc("avih"));
    putLE32(out + 28, sizeof(aviMainHeader));
    std::memcpy(out + kMainHeaderAt, &_mainHeader, sizeof _mainHeader);
    putLE32(out + 88, fourcc("LIST"));
    putLE32(out + 92, kStrlListSize);
    putLE32(out + 96, fourcc("strl"));
    putLE32(out + 100, fourcc("strh"));
    putLE32(out + 104, sizeof(aviStreamHeader));
    putLE32(out + 164, fourcc("strf"));
    putLE32(out + 168, sizeof(aviBitmapHeader));
    // Without a stream both records stay zero; with several, only the first is stored.
    if (!_streams.empty()) {
        std::memcpy(out + kStreamHeaderAt, &_streams[0].header, sizeof(aviStreamHeader));
        std::memcpy(out + kFormatAt, &_streams[0].format, sizeof(aviBitmapHeader));
    }
    // The super index carries its own tag and size, so no chunk header is put in front of it.
    std::memcpy(out + kSuperIndexAt, &_superIndex, sizeof _superIndex);
    putLE32(out + kOdmlAt, fourcc("LIST"));
    putLE32(out + kOdmlAt + 4, kOdmlListSize);
    putLE32(out + kOdmlAt + 8, fourcc("odml"));
    putLE32(out + kOdmlAt + 12, fourcc("dmlh"));
    putLE32(out + kOdmlAt + 16, kDmlhSize);
    putLE32(out + kOdmlAt + 20, _dmlhTotalFrames);
    putLE32(out + kJunkSizeField - 4, fourcc("JUNK"));
    putLE32(out + kJunkSizeField, headerJunkSize(sectorSize));
    putLE32(out + size - 12, fourcc("LIST"));
    putLE32(out + size - 8, moviSize);
    putLE32(out + size - 4, fourcc("movi"));
}

void AVI_ODMLFileInfo::_buildRiffStart(unsigned char* out, uint32_t sectorSize)
{
    std::memset(out, 0, sectorSize);
    putLE32(out + 0, fourcc("RIFF"));
    putLE32(out + 8, fourcc("AVIX"));
    putLE32(out + 12, fourcc("JUNK"));
    // The payload runs from byte 20 to the LIST tag 12 bytes before the sector's end, 480 bytes on
    // a 512-byte sector. The RIFF and movi sizes stay zero here.
    putLE32(out + 16, sectorSize - 32);
    putLE32(out + sectorSize - 12, fourcc("LIST"));
    putLE32(out + sectorSize - 4, fourcc("movi"));
}

uint32_t AVI_ODMLFileInfo::_finishOldIndex(uint32_t sectorSize)
{
    const uint32_t n = _oldIndex.cb / sizeof(aviOldIndexEntry);
    // Rounds up to the first sector multiple strictly above 16 * n. Both are multiples of 16, so
    // at least 16 bytes remain for the two chunk headers: 31 entries give 512 with an empty JUNK,
    // 32 give 1024 with 496 bytes in it.
    const uint32_t total = (sectorSize + 16 * n) / sectorSize * sectorSize;
    auto* image = reinterpret_cast<unsigned char*>(&_oldIndex);
    unsigned char* junk = image + 8 + 16 * n;
    std::memset(junk, 0, total - 8 - 16 * n);
    putLE32(junk, fourcc("JUNK"));
    putLE32(junk + 4, total - 16 * n - 16);
    return total;
}

} // namespace vvideo
