#include "fenrow/dv/dvPlayFile.h"

#include "fenrow/dv/internal/dvFrameSizes.h"
#include "fenrow/dv/internal/littleEndian.h"
#include "framework/core/str.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"

#include <cstring>

namespace vvideo {

namespace {

// An empty file, or one whose first record says nothing, is taken for PAL DV.
constexpr uint32_t kDefaultFrameSize = 144000;

} // namespace

dvPlayFile::dvPlayFile() = default;

dvPlayFile::~dvPlayFile()
{
    close();
}

bool dvPlayFile::isDVFrameSize(uint32_t n)
{
    return internal::isDVFrameSize(n);
}

bool dvPlayFile::open(const char16_t* name, uint32_t frameSize)
{
    close();
    _frameCount = 0;
    vcore::str path(name ? vcore::str(name) : _name);
    HANDLE h = CreateFileA(path.getStr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    attach(h);
    _name = path;
    _updateAlignment(path);

    if (frameSize == 0) {
        // The first record's header, read as a whole sector.
        internal::alignedBuffer head(alignSize(8));
        uint32_t done = 0;
        if (head.empty()) {
            close();
            return false;
        }
        file::read(head.data(), static_cast<uint32_t>(head.size()), &done);
        frameSize = done >= 8 ? internal::getLE32(head.data()) : 0;
        const uint32_t timePerFrame = done >= 8 ? internal::getLE32(head.data() + 4) : 0;
        if (frameSize == 0)
            frameSize = kDefaultFrameSize;
        // Any other size would size the buffers from what the file claims.
        if (!isDVFrameSize(frameSize) || !setFrameSize(frameSize)) {
            close();
            return false;
        }
        if (timePerFrame != 0)
            _mediaType.setTimePerFrame(timePerFrame);
        seek(0);
    } else if (!setFrameSize(frameSize)) {
        close();
        return false;
    }
    refresh();
    return true;
}

void dvPlayFile::refresh()
{
    LARGE_INTEGER size{};
    if (!opened() || _bufferSize == 0 || !GetFileSizeEx(static_cast<HANDLE>(*this), &size))
        return;
    const uint64_t records = static_cast<uint64_t>(size.QuadPart) / _bufferSize;
    _frameCount = records > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(records);
}

bool dvPlayFile::seekFrame(int64_t n)
{
    if (!opened() || _frameCount == 0)
        return false;
    if (n > static_cast<int64_t>(_frameCount))
        n = static_cast<int64_t>(_frameCount) - 1;
    if (n < 0)
        n = 0;
    return seek(static_cast<uint64_t>(n) * _bufferSize);
}

int64_t dvPlayFile::loopedFrame(int64_t n) const
{
    if (_frameCount == 0)
        return 0;
    const int64_t count = _frameCount;
    const int64_t rest = n % count;
    return rest < 0 ? rest + count : rest;
}

int64_t dvPlayFile::shortedFrame(int64_t n) const
{
    return n >= static_cast<int64_t>(_frameCount) ? static_cast<int64_t>(_frameCount) - 1 : n;
}

// A record is read whole or not at all: a short read puts the position back, so the record is
// read again once the writer has finished it.
bool dvPlayFile::_readRecord()
{
    _refused = false;
    if (!opened() || _data.empty())
        return false;
    const uint64_t start = pos();
    uint32_t done = 0;
    // A read at the end answers nothing and no error; one the system refuses sets its error.
    SetLastError(ERROR_SUCCESS);
    if (file::read(_data.data(), _bufferSize, &done) && done == _bufferSize)
        return true;
    _refused = done == 0 && GetLastError() != ERROR_SUCCESS;
    seek(start);
    return false;
}

bool dvPlayFile::read(void* buffer, uint32_t n, uint32_t* done)
{
    if (done)
        *done = 0;
    if (!buffer || !opened() || static_cast<uint64_t>(n) + 8 > _bufferSize)
        return false;
    if (!_readRecord())
        return false;
    std::memcpy(buffer, _data.data() + 8, n);
    if (done)
        *done = n;
    return true;
}

bool dvPlayFile::readFrame()
{
    return _readRecord();
}

} // namespace vvideo
