/*
 * Creates AVI files with one video stream and closes them again, on top of the records and image
 * builders of AVI_ODMLFileInfo. create() chooses the codec, learns the sector size, opens the
 * file, fills the records and writes the header block with zero sizes. close() finishes a file
 * being written, patches the sizes and ends in _reset(), which brings back the state that create()
 * demands. Calls that fail leave a text in _lastError and answer false, while an aviFailure thrown
 * during finishing is caught and printed by close().
 */
#include "fenrow/dv/FileIOAVI.h"

#include "fenrow/dv/internal/aviFailure.h"
#include "fenrow/dv/internal/littleEndian.h"
#include "fenrow/dv/internal/sectorSize.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

namespace vvideo {

namespace internal {

// Formats the text into the exception object itself and throws it by value; vsnprintf cuts a text
// that is too long and still terminates it.
void throwAviFailure(const char* format, ...)
{
    aviFailure failure;
    va_list args;
    va_start(args, format);
    std::vsnprintf(failure._text, sizeof failure._text, format, args);
    va_end(args);
    throw failure;
}

// A null text stands for an exception that was not an aviFailure, so there is no message to print.
void reportAviFailure(const char* text)
{
    if (text)
        std::printf("FileIOAVI error: %s\n", text);
    else
        std::printf("An Unknown runtime exception has ocurred.\n");
    std::fflush(stdout);
}

} // namespace internal

using internal::fourcc;

namespace {

// The largest sector an index chunk (16384 bytes) still fills whole sectors of.
constexpr uint32_t kLargestSector = 16384;

// What the codec decides for the headers: its code, the bytes of one frame's data and the bits per
// pixel.
struct codecChoice {
    uint32_t fourcc;
    uint32_t dataSize;
    uint16_t bitCount;
};

// For kinds 0 and 2 a size of 0 selects the default. Kind 1 ignores the caller's size, because its
// frame size follows from sampling and standard. An unknown kind or sampling gives an empty
// result, which create() refuses before it touches the disk.
std::optional<codecChoice> chooseCodec(int kind, int sampling, int standard, uint32_t size)
{
    const bool pal = standard == 3;
    switch (kind) {
    case 0:
        return codecChoice{fourcc("UYVY"), size ? size : 701440, 16};
    case 1:
        if (sampling == 411 || sampling == 420)
            return codecChoice{fourcc("dvsd"), pal ? 144000u : 120000u, 24};
        if (sampling == 422)
            return codecChoice{fourcc("dv50"), pal ? 288000u : 240000u, 24};
        return std::nullopt;
    case 2:
        return codecChoice{fourcc("mpg2"), size ? size : 0x20000, 24};
    default:
        return std::nullopt;
    }
}

} // namespace

FileIOAVI::FileIOAVI()
{
    _reset();
}

FileIOAVI::~FileIOAVI()
{
    close();
}

// Also the clean-up after a failed create(). It leaves _lastError alone, so the reason for the
// failure can still be read afterwards.
void FileIOAVI::_reset()
{
    _closeHandle();
    _resetRecords();
    _unbuffered = false;
    std::memset(_name, 0, sizeof _name);
    _sectorSize = 0;
    _sectorMask = 0;
    _riffSizes.clear();
    _moviSizes.clear();
    _riffField = _moviField = 0;
    _firstRiff = true;
    _moviSizeSet = false;
    // clear() alone keeps the vector's capacity; the next call asks for that memory back.
    _table.clear();
    _table.shrink_to_fit();
    _frames = _frame = 0;
    _dataFrameSize = _aviFrameSize = 0;
    _entries = 0;
    _baseOffset = _chunkPosition = _relativePosition = _position = 0;
    _standard = _sampling = _width = _height = 0;
    _dataRate = 0;
    _reading = _writing = false;
    _fileSize = _moviPosition = _oldIndexPosition = _oldIndexSize = 0;
    _haveOldIndex = false;
    _superBytes = _stdBytes = 0;
    _videoStream = -1;
    _tableComplete = false;
    _readBound = 0;
    _unfinished = false;
    _frameChunkId = 0;
    _scratch.release();
}

// Always answers false, so that a caller can store the reason and return in one statement.
bool FileIOAVI::_fail(const char* text)
{
    // A longer text is cut to what the error buffer holds.
    const size_t length = std::min(std::strlen(text), sizeof _lastError - 1);
    std::memcpy(_lastError, text, length);
    _lastError[length] = '\0';
    return false;
}

bool FileIOAVI::_failSystem(const char* what)
{
    // Read before any other system call, which could replace the code.
    const DWORD code = GetLastError();
    char text[128];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                   text, sizeof text, nullptr);
    // The caller's word appears only when the system has no message for the code, or none that
    // fits the buffer.
    if (n == 0)
        std::snprintf(text, sizeof text, "%s: error %u", what, static_cast<unsigned>(code));
    return _fail(text);
}

bool FileIOAVI::_learnSectorSize(const char* name)
{
    const std::optional<uint32_t> sector = internal::sectorSizeOf(name);
    if (!sector)
        return _failSystem("sector size");
    // Sectors are a power of two from 512 on; an index chunk must still fill whole ones.
    if (*sector < 512 || *sector > kLargestSector || (*sector & (*sector - 1)) != 0)
        return _fail("the volume's sector size is not supported");
    _sectorSize = *sector;
    // The mask clears the offset within a sector, which works only for a power of two: with 512 it
    // turns 1000 into 512. Both members are set only after the checks, so a refused volume leaves
    // them unchanged.
    _sectorMask = ~static_cast<uint64_t>(_sectorSize - 1);
    return true;
}

bool FileIOAVI::_openHandle(const char* name, bool write, bool unbuffered)
{
    // Unbuffered access requires file offsets, lengths and memory addresses that are aligned to
    // the sector, hence the padding and the aligned buffers elsewhere in the class.
    const DWORD flags = unbuffered ? FILE_FLAG_NO_BUFFERING : FILE_ATTRIBUTE_NORMAL;
    // A file being written is shared with nobody; one being read may have other readers.
    // OPEN_ALWAYS does not truncate a file that exists.
    HANDLE h = write ? CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, flags, nullptr)
                     : CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return _failSystem("open");
    _handle = h;
    _unbuffered = unbuffered;
    std::snprintf(_name, sizeof _name, "%s", name);
    return true;
}

void FileIOAVI::_closeHandle()
{
    // Both null and INVALID_HANDLE_VALUE mean that there is nothing to close. Clearing the member
    // lets _reset() run repeatedly without closing a handle twice.
    if (_handle && _handle != INVALID_HANDLE_VALUE)
        CloseHandle(_handle);
    _handle = nullptr;
}

// The bytes a frame's data and its padding take in the file. Needs _sectorSize and _sectorMask to
// be set when the file is unbuffered.
uint64_t FileIOAVI::_slotFor(uint64_t dataSize) const
{
    if (!_unbuffered)
        return dataSize;
    // Data that already fills whole sectors still gets one more: on 512-byte sectors 131072
    // becomes 131584. 120000 becomes 120320, and 1016 first gives 1024, only 8 bytes more, so it
    // moves on to 1536.
    uint64_t slot = (dataSize + _sectorSize) & _sectorMask;
    // The JUNK chunk behind the data needs its 8-byte header, and the chunk its own.
    if (slot - dataSize < 16)
        slot += _sectorSize;
    return slot;
}

bool FileIOAVI::create(const char* name, int frames, bool unbuffered, int standard, int sampling, int width,
                       int height, int codecKind, uint32_t size)
{
    // Refused without a reset, so a file that is already open is not disturbed.
    if (!name || opened() || _reading || _writing)
        return _fail("no name, or a file is open");
    const std::optional<codecChoice> codec = chooseCodec(codecKind, sampling, standard, size);
    if (!codec)
        return _fail("the codec is not supported");
    if (!_learnSectorSize(name))
        return false;
    // Since opening keeps existing contents, the old file is removed first; otherwise a longer one
    // could leave its tail behind the new data.
    DeleteFileA(name);
    if (!_openHandle(name, true, unbuffered)) {
        _reset();
        return false;
    }

    // The rate is in hundredths of a frame per second, matching the stream's scale of 100. 2500
    // gives 40000 microseconds a frame and 2997 gives 33366, the fraction being dropped.
    const uint32_t rate = standard == 2 ? 2997 : 2500;
    const float fps = static_cast<float>(rate) / 100.0f;
    _mainHeader.microSecPerFrame = static_cast<uint32_t>(1000000.0f / fps);
    // The frame rate is rounded up so that the figure is not too low: 120000 bytes at 29.97 count
    // as 30 frames, 3600000 bytes per second.
    _mainHeader.maxBytesPerSec = static_cast<uint32_t>(static_cast<double>(codec->dataSize) * std::ceil(fps));
    _mainHeader.paddingGranularity = _sectorSize;
    _mainHeader.flags = 0x10010; // has an index, was captured
    _mainHeader.streams = 1;
    _mainHeader.suggestedBufferSize = codec->dataSize;
    _mainHeader.width = static_cast<uint32_t>(width);
    _mainHeader.height = static_cast<uint32_t>(height);

    aviStream stream{};
    stream.header.fccType = fourcc("vids");
    stream.header.fccHandler = codec->fourcc;
    stream.header.scale = 100;
    stream.header.rate = rate;
    stream.header.suggestedBufferSize = codec->dataSize;
    stream.header.frame[2] = static_cast<int16_t>(width);
    stream.header.frame[3] = static_cast<int16_t>(height);
    stream.format.size = sizeof(aviBitmapHeader);
    stream.format.width = width;
    stream.format.height = height;
    stream.format.planes = 1;
    stream.format.bitCount = codec->bitCount;
    stream.format.compression = codec->fourcc;
    stream.format.sizeImage = codec->dataSize;
    _streams.push_back(stream);

    _superIndex.fcc = fourcc("indx");
    // Chunk sizes leave out the 8 bytes of tag and size, so this is 16376. longsPerEntry counts
    // 32-bit words: 4 for the 16-byte entries here, 2 for the 8-byte ones of the standard index.
    _superIndex.cb = sizeof(aviSuperIndex) - 8;
    _superIndex.longsPerEntry = 4;
    _superIndex.indexType = 0;
    _superIndex.chunkId = fourcc("00dc");
    _stdIndex.fcc = fourcc("00ix");
    _stdIndex.cb = sizeof(aviStdIndex) - 8;
    _stdIndex.longsPerEntry = 2;
    _stdIndex.indexType = 1;
    _stdIndex.chunkId = fourcc("00dc");
    _oldIndex.fcc = fourcc("idx1");
    // _finishOldIndex derives the number of entries from this size, so it has to start at zero.
    _oldIndex.cb = 0;

    // A negative count becomes 0, and with 0 frames seekFrame does nothing.
    _frames = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    _frame = 0;
    _dataFrameSize = codec->dataSize;
    _standard = standard;
    _sampling = sampling;
    _width = width;
    _height = height;

    internal::alignedBuffer header(headerBlockSize(_sectorSize));
    DWORD done = 0;
    if (header.empty()) {
        _fail("no memory for the header");
        _reset();
        return false;
    }
    _buildHeaderBlock(header.data(), _sectorSize, 0, 0);
    // A write that succeeds but is short counts as a failure too.
    if (!WriteFile(_handle, header.data(), static_cast<DWORD>(header.size()), &done, nullptr) ||
        done != header.size()) {
        // The error has to be fetched before _reset(), whose CloseHandle could change the system's
        // error code.
        _failSystem("header");
        _reset();
        return false;
    }
    // The header went out with both sizes zero; these are the file offsets where the real values
    // belong.
    _riffField = riffSizeField;
    _moviField = moviSizeField(_sectorSize);
    _aviFrameSize = static_cast<uint32_t>(_slotFor(_dataFrameSize));
    _firstRiff = true;
    // Set only once the header is on file, so that close() never tries to finish a file whose
    // creation failed.
    _writing = true;
    return true;
}

void FileIOAVI::close()
{
    if (_writing) {
        // The destructor calls close(), and an exception leaving a destructor would end the
        // program.
        try {
            _finishWriting();
        } catch (const internal::aviFailure& failure) {
            internal::reportAviFailure(failure.what());
        } catch (...) {
            internal::reportAviFailure(nullptr);
        }
        // Runs even when finishing failed, and before _reset(), which closes the handle and clears
        // the size lists and field offsets.
        _patchSizes();
    }
    _reset();
}

void FileIOAVI::seekFrame(uint32_t n)
{
    // A number past the end wraps round: with 250 frames, 260 selects frame 10. The test also
    // prevents a division by zero.
    if (_frames)
        _frame = n % _frames;
}

} // namespace vvideo
