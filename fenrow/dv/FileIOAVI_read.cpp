// Reading: the RIFF walk, the header lists, the frame table from the indexes, and the frames.
// Everything the file says is checked against the file's size and the buffers' room first.
#include "fenrow/dv/FileIOAVI.h"

#include "fenrow/dv/internal/aviFailure.h"
#include "fenrow/dv/internal/chunkIds.h"
#include "fenrow/dv/internal/littleEndian.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cstring>

namespace vvideo {

using internal::fourcc;
using internal::getLE32;
using internal::isChunkId;
using internal::throwAviFailure;

namespace {

struct chunkHead {
    uint32_t fcc = 0;
    uint32_t size = 0;
    uint32_t listType = 0; // for RIFF and LIST
};

// Chunk ids of video frames end in "db" or "dc"; index chunks in "ix".
bool endsWith(uint32_t code, char a, char b)
{
    return (code >> 16 & 0xFF) == static_cast<unsigned char>(a) && (code >> 24) == static_cast<unsigned char>(b);
}

} // namespace

bool FileIOAVI::_readAt(uint64_t offset, void* out, uint32_t n)
{
    if (offset > _fileSize || n > _fileSize - offset)
        return false;
    // Unbuffered, the whole sectors around the bytes are read.
    const uint64_t start = _unbuffered ? offset & _sectorMask : offset;
    const uint64_t end = _unbuffered ? (offset + n + _sectorSize - 1) & _sectorMask : offset + n;
    const uint64_t span = end - start;
    if (_scratch.size() < span && !_scratch.allocate(span))
        return false;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(start);
    DWORD done = 0;
    if (!SetFilePointerEx(_handle, to, nullptr, FILE_BEGIN) ||
        !ReadFile(_handle, _scratch.data(), static_cast<DWORD>(span), &done, nullptr) || done < offset + n - start)
        return false;
    std::memcpy(out, _scratch.data() + (offset - start), n);
    return true;
}

bool FileIOAVI::open(const char* name, bool unbuffered)
{
    if (!name || opened() || _reading || _writing)
        return _fail("no name, or a file is open");
    if (!_learnSectorSize(name) || !_openHandle(name, false, unbuffered)) {
        _reset();
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(_handle, &size)) {
        _failSystem("size");
        _reset();
        return false;
    }
    _fileSize = static_cast<uint64_t>(size.QuadPart);

    // The top level: RIFFs one after the other; only the 'AVI ' one says anything.
    bool parsed = false;
    for (uint64_t at = 0; at + 12 <= _fileSize;) {
        unsigned char head[12];
        if (!_readAt(at, head, sizeof head))
            break;
        // A first chunk that is no RIFF is no AVI file; a later one ends the walk.
        if (getLE32(head) != fourcc("RIFF"))
            break;
        const uint32_t size = getLE32(head + 4);
        // A size the writer has not written yet (a recording in progress, or one cut short by a
        // crash): the RIFF runs to the end of the file, and so does the walk.
        if (size == 0)
            _unfinished = true;
        const uint64_t end = size == 0 ? _fileSize : std::min(at + 8 + size, _fileSize);
        if (getLE32(head + 8) == fourcc("AVI ") && !parsed) {
            if (!_parseRiff(at + 12, end)) {
                parsed = false;
                break;
            }
            parsed = true;
        }
        if (size == 0)
            break;
        at += 8 + static_cast<uint64_t>(size);
    }
    if (!parsed) {
        _fail("the file is no AVI file of a video stream");
        _reset();
        return false;
    }

    // The suggested buffer size is a writer's hint, rounded by some and left 0 by others: it
    // only bounds the frames taken, each of which has the size of its own chunk.
    const uint32_t suggested = _mainHeader.suggestedBufferSize;
    _readBound = suggested == 0 ? mostFrameBytes : std::min(suggested, mostFrameBytes);
    _buildFrameTable();
    const uint64_t total = std::max(_mainHeader.totalFrames, _dmlhTotalFrames);
    // What the indexes miss is found in the movi lists themselves: an unfinished file has no
    // index yet, and an index may end before the frames do.
    const bool indexed = !_unfinished && total > 0 && _table.size() >= total;
    if (!indexed) {
        // Behind the last frame listed, its chunk padded to an even size.
        const uint64_t behind = _table.empty() ? _moviPosition + 4
                                               : _table.back().offset + _table.back().size + (_table.back().size & 1);
        _walkMovi(behind);
    }
    // A frame off the sector boundaries cannot be read past the cache.
    if (_unbuffered) {
        const bool aligned = std::all_of(_table.begin(), _table.end(), [this](const frameEntry& e) {
            return ((e.offset - 8) & ~_sectorMask) == 0;
        });
        if (!aligned) {
            char name8[sizeof _name];
            std::memcpy(name8, _name, sizeof name8);
            _closeHandle();
            if (!_openHandle(name8, false, false)) {
                _reset();
                return false;
            }
        }
    }
    _frames = static_cast<uint32_t>(indexed ? std::min<uint64_t>(total, _table.size()) : _table.size());
    _frame = 0;
    _position = 0;
    _width = static_cast<int>(_mainHeader.width);
    _height = static_cast<int>(_mainHeader.height);
    uint32_t largest = 0;
    for (uint32_t k = 0; k < _frames; ++k)
        largest = std::max(largest, _table[k].size);
    _dataFrameSize = _frames > 0 ? largest : std::min(suggested, _readBound);
    _aviFrameSize = static_cast<uint32_t>(std::min<uint64_t>(_slotFor(_dataFrameSize), UINT32_MAX));
    _reading = true;
    return true;
}

// The 'AVI ' RIFF: hdrl before movi, both there, and idx1 (when there) behind both.
bool FileIOAVI::_parseRiff(uint64_t begin, uint64_t end)
{
    bool header = false;
    bool movi = false;
    for (uint64_t at = begin; at + 8 <= end;) {
        unsigned char head[12] = {};
        if (!_readAt(at, head, std::min<uint64_t>(12, end - at)))
            return false;
        const uint32_t fcc = getLE32(head);
        const uint32_t size = getLE32(head + 4);
        const uint64_t bodyEnd = std::min(at + 8 + size, end);
        if (fcc == fourcc("LIST") && at + 12 <= end) {
            const uint32_t type = getLE32(head + 8);
            if (type == fourcc("hdrl")) {
                if (movi || header || !_parseHeaderList(at + 12, bodyEnd))
                    return false;
                header = true;
            } else if (type == fourcc("movi")) {
                if (!header)
                    return false;
                movi = true;
                _moviPosition = at + 8;
                // Its size comes when the file is finished: until then it runs to the end, and
                // nothing behind it is known.
                if (size < 4) {
                    _unfinished = true;
                    break;
                }
            }
        } else if (fcc == fourcc("idx1")) {
            if (!header || !movi)
                return false;
            _haveOldIndex = true;
            _oldIndexPosition = at + 8;
            _oldIndexSize = bodyEnd - (at + 8);
        }
        at += 8 + static_cast<uint64_t>(size);
    }
    return header && movi && _videoStream >= 0;
}

bool FileIOAVI::_parseHeaderList(uint64_t begin, uint64_t end)
{
    unsigned char head[8];
    if (begin + 8 > end || !_readAt(begin, head, 8) || getLE32(head) != fourcc("avih"))
        return false;
    const uint32_t size = getLE32(head + 4);
    std::memset(&_mainHeader, 0, sizeof _mainHeader);
    const uint64_t headerBytes = std::min<uint64_t>({size, sizeof _mainHeader, end - begin - 8});
    if (!_readAt(begin + 8, &_mainHeader, static_cast<uint32_t>(headerBytes)))
        return false;
    _streams.clear();
    for (uint64_t at = begin + 8 + size; at + 12 <= end;) {
        unsigned char list[12];
        if (!_readAt(at, list, sizeof list))
            break;
        const uint32_t listSize = getLE32(list + 4);
        const uint64_t bodyEnd = std::min(at + 8 + listSize, end);
        if (getLE32(list) == fourcc("LIST")) {
            const uint32_t type = getLE32(list + 8);
            // The main header's stream count bounds the stream records.
            if (type == fourcc("strl") && _streams.size() < _mainHeader.streams)
                _parseStreamList(at + 12, bodyEnd);
            else if (type == fourcc("odml")) {
                unsigned char dmlh[12];
                if (at + 24 <= bodyEnd && _readAt(at + 12, dmlh, sizeof dmlh) && getLE32(dmlh) == fourcc("dmlh") &&
                    getLE32(dmlh + 4) >= 4)
                    _dmlhTotalFrames = getLE32(dmlh + 8);
            }
        }
        at += 8 + static_cast<uint64_t>(listSize);
    }
    return true;
}

// One stream: 'strh', then the 'strf' that must follow it, then an 'indx' when there is one.
void FileIOAVI::_parseStreamList(uint64_t begin, uint64_t end)
{
    aviStream stream{};
    bool haveHeader = false;
    bool haveFormat = false;
    for (uint64_t at = begin; at + 8 <= end;) {
        unsigned char head[8];
        if (!_readAt(at, head, 8))
            return;
        const uint32_t fcc = getLE32(head);
        const uint32_t size = getLE32(head + 4);
        const uint64_t room = std::min<uint64_t>(size, end - at - 8);
        if (!haveHeader) {
            const uint64_t bytes = std::min<uint64_t>(room, sizeof stream.header);
            if (fcc != fourcc("strh") || !_readAt(at + 8, &stream.header, static_cast<uint32_t>(bytes)))
                return;
            haveHeader = true;
        } else if (!haveFormat) {
            if (fcc != fourcc("strf"))
                return;
            if (stream.header.fccType == fourcc("vids") &&
                !_readAt(at + 8, &stream.format, std::min<uint64_t>(room, sizeof stream.format)))
                return;
            haveFormat = true;
            _streams.push_back(stream);
            if (_videoStream < 0 && stream.header.fccType == fourcc("vids"))
                _videoStream = static_cast<int>(_streams.size() - 1);
        } else if (fcc == fourcc("indx") && _videoStream == static_cast<int>(_streams.size() - 1)) {
            // Only the video stream's index is kept; the images have room for one of each kind.
            unsigned char kind[12];
            const uint64_t bytes = std::min<uint64_t>(8 + room, sizeof(aviSuperIndex));
            if (bytes >= 12 && _readAt(at, kind, sizeof kind)) {
                if (kind[11] == 0 && _superBytes == 0 && _readAt(at, &_superIndex, static_cast<uint32_t>(bytes)))
                    _superBytes = static_cast<uint32_t>(bytes);
                else if (kind[11] != 0 && _stdBytes == 0 && _readAt(at, &_stdIndex, static_cast<uint32_t>(bytes)))
                    _stdBytes = static_cast<uint32_t>(bytes);
            }
        }
        at += 8 + static_cast<uint64_t>(size);
    }
}

// A frame is taken only when its data lie inside the file and fit the buffer the file asks
// for; the first one that does not ends the table, as do the first of size 0, the total the
// headers give (when they give one) and the table's room.
bool FileIOAVI::_addEntry(uint64_t offset, uint32_t size)
{
    const uint64_t total = _superBytes || _stdBytes ? _dmlhTotalFrames : _mainHeader.totalFrames;
    if (_tableComplete || !_frameFits(offset, size) || (total > 0 && _table.size() >= total)) {
        _tableComplete = true;
        return false;
    }
    _table.push_back({offset, size});
    return true;
}

bool FileIOAVI::_frameFits(uint64_t offset, uint32_t size) const
{
    return size > 0 && size <= _readBound && offset >= 8 && offset <= _fileSize &&
           size <= _fileSize - offset && _table.size() < mostFrames;
}

// The entries of the standard index image, `bytes` of which came from the file.
bool FileIOAVI::_addChunkIndex(uint32_t bytes)
{
    if (bytes < 32)
        return false;
    if (isChunkId(_stdIndex.chunkId))
        _frameChunkId = _stdIndex.chunkId;
    const uint32_t n = std::min({_stdIndex.entriesInUse, aviStdIndex::capacity, (bytes - 32) / 8});
    const uint64_t base = _stdIndex.baseOffset;
    for (uint32_t i = 0; i < n; ++i)
        if (!_addEntry(base + _stdIndex.entries[i].offset, _stdIndex.entries[i].size))
            return false;
    return true;
}

void FileIOAVI::_addOldIndex()
{
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(_oldIndexSize / 16, aviOldIndex::capacity));
    if (n == 0 || !_readAt(_oldIndexPosition, _oldIndex.entries, n * 16))
        return;
    uint32_t chunkId = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const aviOldIndexEntry& e = _oldIndex.entries[i];
        if (!(e.flags & 0x10))
            continue;
        if (chunkId == 0 && (endsWith(e.chunkId, 'd', 'b') || endsWith(e.chunkId, 'd', 'c')))
            chunkId = e.chunkId;
        if (e.chunkId != chunkId)
            continue;
        _frameChunkId = chunkId;
        // Offsets below the movi list count from it; others are positions in the file.
        const uint64_t chunk = e.offset < _moviPosition ? _moviPosition + e.offset : e.offset;
        if (!_addEntry(chunk + 8, e.size))
            return;
    }
}

void FileIOAVI::_buildFrameTable()
{
    _table.clear();
    _tableComplete = false;
    if (_superBytes >= 32) {
        const uint32_t n = std::min({_superIndex.entriesInUse, aviSuperIndex::capacity, (_superBytes - 32) / 16});
        for (uint32_t i = 0; i < n && !_tableComplete; ++i) {
            const uint64_t at = _superIndex.entries[i].offset;
            if (at > _fileSize || _fileSize - at < 32)
                break;
            const uint32_t bytes = static_cast<uint32_t>(
                std::min<uint64_t>({_superIndex.entries[i].size, sizeof(aviStdIndex), _fileSize - at}));
            if (bytes < 32 || !_readAt(at, &_stdIndex, bytes) || !endsWith(_stdIndex.fcc, 'i', 'x'))
                break;
            _addChunkIndex(bytes);
        }
    } else if (_stdBytes >= 32) {
        _addChunkIndex(_stdBytes);
    } else if (_haveOldIndex) {
        _addOldIndex();
    }
}

bool FileIOAVI::readFrameHead(uint32_t n, void* out, uint32_t bytes)
{
    const bool read = _reading && n < _frames && bytes <= _table[n].size && _readAt(_table[n].offset, out, bytes);
    // The file pointer is elsewhere now: the next frame read seeks.
    _position = ~0ULL;
    return read;
}

bool FileIOAVI::readFrame(char* buffer, uint32_t bufferSize, uint32_t* dataSize)
{
    return internal::catchAviFailure([&] { return _readFrame(buffer, bufferSize, dataSize); });
}

bool FileIOAVI::_readFrame(char* buffer, uint32_t bufferSize, uint32_t* dataSize)
{
    if (!_reading || !buffer || bufferSize == 0)
        throwAviFailure("the file was not opened for reading or the size of input buffer incorrect\n");
    if (_frames == 0)
        throwAviFailure("the file holds no frame\n");
    if (_frame >= _frames)
        _frame = 0;
    const frameEntry& entry = _table[_frame];
    if (entry.offset != _position) {
        LARGE_INTEGER to{};
        LARGE_INTEGER landed{};
        to.QuadPart = static_cast<LONGLONG>(_unbuffered ? entry.offset - 8 : entry.offset);
        if (!SetFilePointerEx(_handle, to, &landed, FILE_BEGIN) || landed.QuadPart != to.QuadPart)
            throwAviFailure(
                "cannot set the file pointer to the offset of the correct file position for the frame #%d\n",
                static_cast<int>(_frame));
        _position = entry.offset;
    }
    if (dataSize)
        *dataSize = entry.size;
    // Unbuffered, the chunk header and the data in whole sectors.
    const uint64_t amount =
        _unbuffered ? (static_cast<uint64_t>(entry.size) + 8 + _sectorSize - 1) & _sectorMask : entry.size;
    if (amount > bufferSize)
        throwAviFailure(
            "the size of the avi frame buffer (%d) is not enough to store the entire avi frame %d (at frame #%d)\n",
            static_cast<int>(bufferSize), static_cast<int>(amount), static_cast<int>(_frame));
    DWORD done = 0;
    const bool read = ReadFile(_handle, buffer, static_cast<DWORD>(amount), &done, nullptr);
    if (!read || done != amount)
        _position = ~0ULL; // the file pointer is somewhere else now: the next read seeks
    if (!read)
        throwAviFailure("(code %d) reading the video frame at index #%d\n", static_cast<int>(GetLastError()),
                        static_cast<int>(_frame));
    // The last frame of a file cut short may lack the end of its filler, never its data.
    const uint64_t needed = _unbuffered ? 8 + static_cast<uint64_t>(entry.size) : entry.size;
    if (done < needed) {
        throwAviFailure("number of bytes read is not equal to the size of the avi frame (frame #%d)\n",
                        static_cast<int>(_frame));
    }
    if (done == amount)
        _position += amount;
    if (bufferSize > 8 + static_cast<uint64_t>(entry.size))
        std::memset(buffer + 8 + entry.size, 0, bufferSize - 8 - entry.size);
    ++_frame;
    return true;
}

} // namespace vvideo
