// Writing: frame chunks, standard indexes, the legacy index, further RIFFs, and the sizes
// patched at close.
#include "fenrow/dv/FileIOAVI.h"

#include "fenrow/dv/internal/aviFailure.h"
#include "fenrow/dv/internal/littleEndian.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"

#include <cstring>
#include <vector>

#include <strings.h>

namespace vvideo {

using internal::fourcc;
using internal::putLE32;
using internal::throwAviFailure;

namespace {

// The first RIFF ends before 1 GiB; each further one before the next multiple of 2 GiB.
constexpr uint64_t kFirstRiffLimit = 0x40000000;
constexpr uint64_t kRiffLimit = 0x80000000;

} // namespace

bool FileIOAVI::writeFrame(char* buffer, uint32_t bufferSize, uint32_t dataSize)
{
    return internal::catchAviFailure([&] { return _writeFrame(buffer, bufferSize, dataSize); });
}

uint64_t FileIOAVI::_filePosition()
{
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(_handle, LARGE_INTEGER{}, &at, FILE_CURRENT))
        throwAviFailure("cannot get the file pointer.\n");
    return static_cast<uint64_t>(at.QuadPart);
}

void FileIOAVI::_write(const void* data, uint32_t n, const char* what)
{
    DWORD done = 0;
    if (!WriteFile(_handle, data, n, &done, nullptr))
        throwAviFailure("(code %d) writing %s", static_cast<int>(GetLastError()), what);
    if (done != n)
        throwAviFailure("number of bytes written is not equal to the size of %s", what);
}

// Appends one frame. The tests for room all come before the first write, so a frame refused for
// want of it leaves the file and the indexes as they were; only then is a full index or RIFF
// ended, and the chunk written and indexed.
bool FileIOAVI::_writeFrame(char* buffer, uint32_t bufferSize, uint32_t dataSize)
{
    if (!_writing || !buffer || bufferSize == 0 || (_frames && _frame >= _frames))
        return false;
    const uint64_t slot = _slotFor(dataSize);
    if (slot > bufferSize)
        throwAviFailure(
            "the size of the avi frame buffer (size %d) is not enough to store the entire avi frame (size %d)",
            static_cast<int>(bufferSize), static_cast<int>(slot));

    bool endFirstRiff = false;
    bool beginRiff = false;
    bool endIndex = false;
    if (_entries > 0) {
        if (_firstRiff) {
            const aviOldIndexEntry& last = _oldIndex.entries[_oldIndex.cb / sizeof(aviOldIndexEntry) - 1];
            // The last chunk's start plus one slot stands for this frame's start. With a slot of
            // 0x24000, a last chunk at 0x3FFD0000 gives 0x3FFF4000 and the RIFF goes on; one at
            // 0x3FFE0000 gives 0x40004000 and it ends.
            endFirstRiff = last.offset + slot >= kFirstRiffLimit;
        } else {
            const aviStdIndexEntry& last = _stdIndex.entries[_entries - 1];
            // Entry offsets count from _baseOffset, whose remainder gives its place between two
            // multiples of 2 GiB. A base of 0x17FF00000 leaves 0x7FF00000; with a last offset of
            // 0xE0008 and a slot of 0x24000 the sum is 0x80004008, and a new RIFF begins.
            beginRiff = _baseOffset % kRiffLimit + last.offset + slot >= kRiffLimit;
        }
        endIndex = endFirstRiff || beginRiff || _entries == aviStdIndex::capacity;
        // The index ended here takes a place in the super index, and the next one another.
        if (endIndex && _superIndex.entriesInUse + 2 > aviSuperIndex::capacity)
            throwAviFailure("the super index has no room for frame #%d\n", static_cast<int>(_frame));
    }
    // A frame that ends the first RIFF goes into the next one and takes no legacy entry, so a full
    // legacy index does not stop it.
    if (_firstRiff && !endFirstRiff && _oldIndex.cb / sizeof(aviOldIndexEntry) >= aviOldIndex::capacity)
        throwAviFailure("the legacy index has no room for frame #%d\n", static_cast<int>(_frame));

    if (endFirstRiff) {
        _endFirstRiff();
        _beginRiff();
        _firstRiff = false;
    } else if (beginRiff) {
        _writeStdIndex();
        _beginRiff();
    } else if (endIndex) {
        _writeStdIndex();
    }
    // A new standard index counts from the next chunk. The position is asked for afresh, as
    // indexes and RIFF headers may have moved it. _entries is cleared only here, after
    // _writeStdIndex has taken its count from it.
    if (_entries == 0 || endIndex) {
        _baseOffset = _chunkPosition = _filePosition();
        _stdIndex.baseOffset = _baseOffset;
        _entries = 0;
        _relativePosition = 0;
    }

    auto* bytes = reinterpret_cast<unsigned char*>(buffer);
    // The chunk header goes into the 8 free bytes before the data, and a JUNK chunk fills the
    // slot, so one write covers it all. For 144000 bytes in a slot of 147456 the JUNK size is
    // 147456 - 144000 - 16 = 3440; the slot must exceed the data by at least the 16 bytes of the
    // two headers.
    if (_unbuffered) {
        putLE32(bytes, fourcc("00dc"));
        putLE32(bytes + 4, dataSize);
        putLE32(bytes + 8 + dataSize, fourcc("JUNK"));
        putLE32(bytes + 12 + dataSize, static_cast<uint32_t>(slot - dataSize - 16));
        std::memset(bytes + 16 + dataSize, 0, slot - dataSize - 16);
    } else {
        unsigned char header[8];
        putLE32(header, fourcc("00dc"));
        putLE32(header + 4, dataSize);
        DWORD done = 0;
        if (!WriteFile(_handle, header, sizeof header, &done, nullptr))
            throwAviFailure("(code %d) writing the video frame at index ", static_cast<int>(GetLastError()));
        if (done != sizeof header)
            throwAviFailure("number of bytes written is not equal to the size of the buffer at frame #%d\n",
                            static_cast<int>(_frame));
    }
    DWORD done = 0;
    if (!WriteFile(_handle, buffer, static_cast<DWORD>(slot), &done, nullptr))
        throwAviFailure("(code %d) writing the video frame at index ", static_cast<int>(GetLastError()));
    if (done != slot)
        throwAviFailure("number of bytes written is not equal to the size of the buffer at frame #%d\n",
                        static_cast<int>(_frame));

    // Only the first RIFF is in the legacy index. Its offsets are file positions of the chunk
    // headers, which fit 32 bits because this RIFF ends near 1 GiB.
    if (_firstRiff) {
        aviOldIndexEntry& entry = _oldIndex.entries[_oldIndex.cb / sizeof(aviOldIndexEntry)];
        entry.chunkId = fourcc("00dc");
        entry.flags = 0x10; // a key frame
        entry.offset = static_cast<uint32_t>(_chunkPosition);
        entry.size = dataSize;
        _oldIndex.cb += sizeof(aviOldIndexEntry);
    }
    // The standard index points past the 8-byte chunk header at the data, relative to _baseOffset:
    // with unbuffered slots of 147456 the first two entries are 8 and 147464.
    _stdIndex.entries[_entries].offset = static_cast<uint32_t>(_relativePosition + 8);
    _stdIndex.entries[_entries].size = dataSize;
    const uint64_t step = _unbuffered ? slot : slot + 8;
    _chunkPosition += step;
    _relativePosition += step;
    ++_entries;
    ++_frame;
    return true;
}

void FileIOAVI::_writeStdIndex()
{
    const uint64_t at = _filePosition();
    _stdIndex.entriesInUse = _entries;
    _write(&_stdIndex, sizeof _stdIndex, "a standard index\n");
    // There is no test for room here: _writeFrame ends an index only while the super index has a
    // place for it and for its successor.
    aviSuperIndexEntry& entry = _superIndex.entries[_superIndex.entriesInUse++];
    entry.offset = at;
    entry.size = sizeof _stdIndex;
    entry.duration = _entries;
}

// The first RIFF takes its totals, its last standard index and the legacy index behind its
// movi list.
void FileIOAVI::_endFirstRiff()
{
    _mainHeader.totalFrames = _frame;
    _streams[0].header.length = _frame;
    _writeStdIndex();
    const uint64_t at = _filePosition();
    // A size counts from behind its own 4-byte field: a field at 4088 and a list ending at 299008
    // give 294916. It is taken before the legacy index is written, which lies outside the list.
    _moviSizes.push_back({_moviField, static_cast<uint32_t>(at - _moviField - 4)});
    _moviSizeSet = true;
    _write(&_oldIndex, _finishOldIndex(_sectorSize), "the legacy index\n");
}

void FileIOAVI::_beginRiff()
{
    const uint64_t at = _filePosition();
    // _riffField and _moviField still name the RIFF being ended, so its sizes are recorded before
    // they move on to the new one.
    _riffSizes.push_back({_riffField, static_cast<uint32_t>(at - _riffField - 4)});
    // The legacy index lies behind the first movi list, whose size its writer has taken.
    if (_moviSizeSet)
        _moviSizeSet = false;
    else
        _moviSizes.push_back({_moviField, static_cast<uint32_t>(at - _moviField - 4)});
    if (_scratch.size() < _sectorSize && !_scratch.allocate(_sectorSize))
        throwAviFailure("no memory for a RIFF header\n");
    _buildRiffStart(_scratch.data(), _sectorSize);
    _write(_scratch.data(), _sectorSize, "a RIFF header\n");
    _riffField = at + 4;
    // The movi list's 12-byte header closes the sector, so its size field lies 8 bytes before the
    // end and the first chunk starts on a sector.
    _moviField = at + _sectorSize - 8;
}

void FileIOAVI::_finishWriting()
{
    _dmlhTotalFrames = _frame;
    if (_firstRiff) {
        _endFirstRiff();
    } else if (_entries > 0) {
        _writeStdIndex();
    }
    const uint64_t end = _filePosition();
    _riffSizes.push_back({_riffField, static_cast<uint32_t>(end - _riffField - 4)});
    if (!_firstRiff)
        _moviSizes.push_back({_moviField, static_cast<uint32_t>(end - _moviField - 4)});

    internal::alignedBuffer header(headerBlockSize(_sectorSize));
    if (header.empty())
        throwAviFailure("no memory for the header\n");
    // The header is built last, when the totals and the first RIFF's sizes are known. Writing it
    // leaves the file pointer just behind it, so no frame may follow.
    _buildHeaderBlock(header.data(), _sectorSize, _riffSizes.front().size, _moviSizes.front().size);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(_handle, start, nullptr, FILE_BEGIN))
        throwAviFailure("cannot set the file pointer to the header\n");
    _write(header.data(), static_cast<uint32_t>(header.size()), "the header\n");
}

// Every RIFF's and movi list's size, four bytes at its place, through the cache.
void FileIOAVI::_patchSizes()
{
    // The old handle must go first: the reopening shares with nobody and would fail beside it. An
    // unbuffered handle could not write 4 bytes either.
    _closeHandle();
    HANDLE h = CreateFileA(_name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    auto patch = [h](const sizeRecord& record) {
        LARGE_INTEGER to{};
        LARGE_INTEGER landed{};
        to.QuadPart = static_cast<LONGLONG>(record.position);
        if (!SetFilePointerEx(h, to, &landed, FILE_BEGIN) || landed.QuadPart != to.QuadPart)
            return false;
        unsigned char bytes[4];
        putLE32(bytes, record.size);
        DWORD done = 0;
        return WriteFile(h, bytes, sizeof bytes, &done, nullptr) && done == sizeof bytes;
    };
    bool ok = true;
    for (const sizeRecord& record : _riffSizes)
        ok = ok && patch(record);
    for (const sizeRecord& record : _moviSizes)
        ok = ok && patch(record);
    CloseHandle(h);
}

bool FileIOAVI::importRaw(const char* name)
{
    return internal::catchAviFailure([&] {
        const char* dot = name ? std::strrchr(name, '.') : nullptr;
        // Raw frames are read without the 8 free bytes an unbuffered write needs before the data,
        // so only a buffered file is taken. A null name has no dot and is refused here too.
        if (!dot || (strcasecmp(dot, ".dv") != 0 && strcasecmp(dot, ".diff") != 0) || !_writing || _unbuffered)
            return false;
        HANDLE in = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
        if (in == INVALID_HANDLE_VALUE)
            throwAviFailure("Read failed");
        struct closer {
            HANDLE h;
            ~closer() { CloseHandle(h); }
        } guard{in};
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(in, &size))
            throwAviFailure("Unable to find out the disk size size.");
        if (_dataFrameSize == 0)
            return false;
        std::vector<char> frame(_dataFrameSize);
        // Only whole frames are taken: 300000 bytes at 120000 a frame give two, and the last 60000
        // bytes are not imported.
        for (uint64_t n = static_cast<uint64_t>(size.QuadPart) / _dataFrameSize; n > 0; --n) {
            DWORD done = 0;
            if (!ReadFile(in, frame.data(), _dataFrameSize, &done, nullptr))
                throwAviFailure("Read failed");
            if (done != _dataFrameSize)
                throwAviFailure("Read less than a frame worth of data");
            if (!writeFrame(frame.data(), _dataFrameSize, _dataFrameSize))
                throwAviFailure("Could not write compressed buffer..");
        }
        return true;
    });
}

} // namespace vvideo
