#pragma once

#include <cstdint>
#include <vector>

namespace vvideo {

// The records of an AVI file with the OpenDML extensions, laid out as the file holds them
// (little-endian, no padding), with the index images the writer fills and the reader parses.
#pragma pack(push, 1)
struct aviMainHeader {
    uint32_t microSecPerFrame;
    uint32_t maxBytesPerSec;
    uint32_t paddingGranularity;
    uint32_t flags;
    uint32_t totalFrames;
    uint32_t initialFrames;
    uint32_t streams;
    uint32_t suggestedBufferSize;
    uint32_t width;
    uint32_t height;
    uint32_t reserved[4];
};

struct aviStreamHeader {
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t flags;
    uint16_t priority;
    uint16_t language;
    uint32_t initialFrames;
    uint32_t scale;
    uint32_t rate;
    uint32_t start;
    uint32_t length;
    uint32_t suggestedBufferSize;
    uint32_t quality;
    uint32_t sampleSize;
    int16_t frame[4]; // left, top, right, bottom
};

struct aviBitmapHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};

struct aviSuperIndexEntry {
    uint64_t offset; // of a standard index chunk
    uint32_t size;
    uint32_t duration; // its entries
};

// 'indx' of the stream list: where the standard indexes are.
struct aviSuperIndex {
    static constexpr uint32_t capacity = 1022;
    uint32_t fcc;
    uint32_t cb;
    uint16_t longsPerEntry;
    uint8_t indexSubType;
    uint8_t indexType; // 0: an index of indexes
    uint32_t entriesInUse;
    uint32_t chunkId;
    uint32_t reserved[3];
    aviSuperIndexEntry entries[capacity];
};

struct aviStdIndexEntry {
    uint32_t offset; // of the data, from the base offset
    uint32_t size;   // bit 31 clear: a key frame
};

// '00ix' in the movi list: where up to 2044 frames are.
struct aviStdIndex {
    static constexpr uint32_t capacity = 2044;
    uint32_t fcc;
    uint32_t cb;
    uint16_t longsPerEntry;
    uint8_t indexSubType;
    uint8_t indexType; // 1: an index of chunks
    uint32_t entriesInUse;
    uint32_t chunkId;
    uint64_t baseOffset;
    uint32_t reserved;
    aviStdIndexEntry entries[capacity];
};

struct aviOldIndexEntry {
    uint32_t chunkId;
    uint32_t flags;
    uint32_t offset;
    uint32_t size;
};

// 'idx1' of the first RIFF, with room behind it for the JUNK chunk that fills its last sector.
struct aviOldIndex {
    static constexpr uint32_t capacity = 20000;
    static constexpr uint32_t junkRoom = 16 + 16384;
    uint32_t fcc;
    uint32_t cb;
    aviOldIndexEntry entries[capacity];
    unsigned char junk[junkRoom];
};
#pragma pack(pop)

static_assert(sizeof(aviMainHeader) == 56 && sizeof(aviStreamHeader) == 56 && sizeof(aviBitmapHeader) == 40);
static_assert(sizeof(aviSuperIndex) == 16384 && sizeof(aviStdIndex) == 16384);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the records are stored as the machine holds them");

// One stream of the stream header list.
struct aviStream {
    aviStreamHeader header;
    aviBitmapHeader format;
};

// The header records and index buffers of an AVI OpenDML file, and their byte images. The
// index buffers are fixed: a file never needs more room than they have.
class AVI_ODMLFileInfo {
public:
    AVI_ODMLFileInfo();
    virtual ~AVI_ODMLFileInfo();
    AVI_ODMLFileInfo(const AVI_ODMLFileInfo&) = delete;
    AVI_ODMLFileInfo& operator=(const AVI_ODMLFileInfo&) = delete;

    // The JUNK chunk's payload that ends the header block on a sector boundary, and the block's
    // size: 12 and 16896 on 512-byte sectors, 3596 and 20480 on 4096-byte ones.
    static uint32_t headerJunkSize(uint32_t sectorSize);
    static uint32_t headerBlockSize(uint32_t sectorSize);
    // Where the first RIFF's size and the first movi list's size are stored.
    static constexpr uint64_t riffSizeField = 4;
    static uint64_t moviSizeField(uint32_t sectorSize);

protected:
    // Every record and index back to zero.
    void _resetRecords();
    // The header block from offset 0 to the first frame chunk, into `out` (headerBlockSize bytes),
    // with the first RIFF's and the first movi list's sizes.
    void _buildHeaderBlock(unsigned char* out, uint32_t sectorSize, uint32_t riffSize, uint32_t moviSize) const;
    // The start of a further RIFF, one sector long, into `out`.
    static void _buildRiffStart(unsigned char* out, uint32_t sectorSize);
    // Closes the idx1 image with its JUNK chunk; answers the bytes to write, a whole number of
    // sectors.
    uint32_t _finishOldIndex(uint32_t sectorSize);

    aviMainHeader _mainHeader;
    std::vector<aviStream> _streams;
    uint32_t _dmlhTotalFrames = 0;
    // The images are written straight from memory, so they keep to the sectors' alignment.
    alignas(4096) aviSuperIndex _superIndex;
    alignas(4096) aviStdIndex _stdIndex;
    alignas(4096) aviOldIndex _oldIndex;
};

} // namespace vvideo
