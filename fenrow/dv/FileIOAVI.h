#pragma once

#include "fenrow/dv/AVI_ODMLFileInfo.h"
#include "fenrow/dv/internal/alignedBuffer.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vvideo {

// Reads and writes AVI OpenDML files of one video stream, one chunk per frame. Written files
// keep every frame chunk on a sector boundary of their volume and move whole sectors at sector
// offsets, past the system's cache; the first RIFF ends before 1 GiB and 'AVIX' RIFFs follow,
// each ended before the next multiple of 2 GiB of file position. Sizes and headers are patched
// once, at close.
//
// Frame reads and writes report a failure as one line on standard output,
// "FileIOAVI error: <text>", and answer false; nothing is thrown out of this class.
class FileIOAVI : public AVI_ODMLFileInfo {
public:
    FileIOAVI();
    ~FileIOAVI() override;

    // A new file in place of any old one. standard: 3 for the 625/50 sizes, anything else 525/60
    // (2 also means 29.97 frames per second); codec kind 0 'UYVY', 1 DV (sampling 411 or 420
    // 'dvsd', 422 'dv50'), 2 'mpg2'; `size` sizes the frames of kinds 0 and 2 (0 for their
    // defaults). frames > 0 limits the frames written. False, nothing touched, for another
    // codec; false when the volume or the file refuses.
    bool create(const char* name, int frames, bool unbuffered, int standard, int sampling, int width, int height,
                int codecKind, uint32_t size);
    // Reads the headers and builds the frame table from the indexes, and from the movi lists
    // chunk by chunk where the indexes end early or are not written yet (a file being
    // recorded, or cut short by a crash): every whole frame, at most mostFrames. Each frame's
    // size is its own chunk's. The main header's suggested buffer size only bounds them: a
    // frame larger than it (or than mostFrameBytes, when it says 0 or more) ends the table. The
    // data frame size is the largest frame's size. The file is read through the cache when its
    // frames do not keep to sector boundaries. Whatever the file says, nothing is read past it
    // and no memory is taken beyond the table and one index image.
    bool open(const char* name, bool unbuffered);
    // Finishes a written file (indexes, totals, sizes) or forgets a read one; then the object can
    // create or open again.
    void close();

    // Appends one frame of dataSize bytes. Unbuffered, the buffer holds 8 free bytes for the
    // chunk header, the data, and room up to getAVIFrameSize(); otherwise just the data.
    bool writeFrame(char* buffer, uint32_t bufferSize, uint32_t dataSize);
    // The next frame: unbuffered, its chunk header in the first 8 bytes and the data behind;
    // otherwise the data at the start. The rest of the buffer behind the data is zeroed. After
    // the last frame the first comes again.
    bool readFrame(char* buffer, uint32_t bufferSize, uint32_t* dataSize);
    // The next readFrame reads frame n modulo the frame count.
    void seekFrame(uint32_t n);
    // Appends the frames of a raw ".dv" or ".diff" file (frames back to back) to a file being
    // written through the cache.
    bool importRaw(const char* name);

    uint32_t frames() const { return _frames; }
    uint32_t frame() const { return _frame; }
    // Writing: the size given at creation. Reading: the largest frame's size; without a frame,
    // the suggested buffer size as far as the bound on frames goes.
    uint32_t dataFrameSize() const { return _dataFrameSize; }
    // Reading: the size of frame n's data, from its own chunk; 0 for a frame not there.
    uint32_t frameSize(uint32_t n) const { return n < _frames ? _table[n].size : 0; }
    // Reading: the first `bytes` of frame n's data, without moving what readFrame reads next.
    bool readFrameHead(uint32_t n, void* out, uint32_t bytes);
    // The main header's suggested buffer size, as the file says it.
    uint32_t suggestedBufferSize() const { return _mainHeader.suggestedBufferSize; }
    uint32_t aviFrameSize() const { return _aviFrameSize; }
    uint32_t sectorSize() const { return _handle && _sectorSize ? _sectorSize : 1; }
    uint32_t dataRate() const { return _dataRate; }
    // The most frames a file is read with: as many as the indexes can hold, a day of PAL.
    static constexpr uint32_t mostFrames = aviSuperIndex::capacity * aviStdIndex::capacity;
    // The largest frame read: a few MiB, past any frame of the codecs written here (an
    // uncompressed 720 x 576 picture is 830 KiB), so no suggested size asks for more memory.
    static constexpr uint32_t mostFrameBytes = 8u << 20;
    bool opened() const { return _handle != nullptr; }
    // Where readFrame puts a frame's data in the buffer: behind the chunk header when the file
    // is read past the cache, at the start when it is read through it.
    uint32_t dataOffset() const { return _unbuffered ? 8 : 0; }
    // Why the last create or open failed.
    const char* lastError() const { return _lastError; }

private:
    struct frameEntry {
        uint64_t offset; // of the data
        uint32_t size;
    };
    struct sizeRecord {
        uint64_t position; // of a RIFF's or movi list's size field
        uint32_t size;
    };

    // The whole object back to closed.
    void _reset();
    bool _fail(const char* text);
    bool _failSystem(const char* what);
    bool _openHandle(const char* name, bool write, bool unbuffered);
    void _closeHandle();
    bool _learnSectorSize(const char* name);
    // The room a frame takes in the file, chunk header and filler included.
    uint64_t _slotFor(uint64_t dataSize) const;

    // Writing (FileIOAVI_write.cpp); these throw the failure's text.
    bool _writeFrame(char* buffer, uint32_t bufferSize, uint32_t dataSize);
    void _write(const void* data, uint32_t n, const char* what);
    uint64_t _filePosition();
    void _writeStdIndex();
    void _endFirstRiff();
    void _beginRiff();
    void _finishWriting();
    void _patchSizes();

    // Reading (FileIOAVI_read.cpp).
    bool _readFrame(char* buffer, uint32_t bufferSize, uint32_t* dataSize);
    bool _readAt(uint64_t offset, void* out, uint32_t n);
    bool _parseRiff(uint64_t begin, uint64_t end);
    bool _parseHeaderList(uint64_t begin, uint64_t end);
    void _parseStreamList(uint64_t begin, uint64_t end);
    void _buildFrameTable();
    bool _addChunkIndex(uint32_t bytes);
    void _addOldIndex();
    bool _addEntry(uint64_t offset, uint32_t size);
    bool _frameFits(uint64_t offset, uint32_t size) const;
    // The frames behind `from`, chunk by chunk (FileIOAVI_walk.cpp).
    void _walkMovi(uint64_t from);
    bool _isVideoChunk(uint32_t fcc) const;

    void* _handle = nullptr;
    bool _unbuffered = false;
    char _name[260] = {};
    uint32_t _sectorSize = 0;
    uint64_t _sectorMask = 0;
    char _lastError[81] = {};

    std::vector<sizeRecord> _riffSizes;
    std::vector<sizeRecord> _moviSizes;
    uint64_t _riffField = 0; // the size fields of the RIFF and movi list being written
    uint64_t _moviField = 0;
    bool _firstRiff = true;
    bool _moviSizeSet = false;

    std::vector<frameEntry> _table;
    uint32_t _frames = 0;
    uint32_t _frame = 0;
    uint32_t _dataFrameSize = 0;
    uint32_t _aviFrameSize = 0;
    uint32_t _entries = 0;
    uint64_t _baseOffset = 0;
    uint64_t _chunkPosition = 0;
    uint64_t _relativePosition = 0;
    uint64_t _position = 0;

    int _standard = 0;
    int _sampling = 0;
    int _width = 0;
    int _height = 0;
    uint32_t _dataRate = 0;
    bool _reading = false;
    bool _writing = false;

    // Reading: the file's size, where the movi list and the idx1 chunk are, what the index
    // images hold, and the sectors read for the headers.
    uint64_t _fileSize = 0;
    uint64_t _moviPosition = 0;
    uint64_t _oldIndexPosition = 0;
    uint64_t _oldIndexSize = 0;
    bool _haveOldIndex = false;
    uint32_t _superBytes = 0;
    uint32_t _stdBytes = 0;
    int _videoStream = -1;
    bool _tableComplete = false;
    // No frame larger is taken: the suggested buffer size, or mostFrameBytes.
    uint32_t _readBound = 0;
    // A RIFF or movi size the writer has not written: the file is being recorded, or its
    // recording was cut short.
    bool _unfinished = false;
    // The id the indexes give the video stream's frames; 0 when none said.
    uint32_t _frameChunkId = 0;
    internal::alignedBuffer _scratch;
};

} // namespace vvideo
