// The player's queue of decoded pictures: what the read thread and the seeks fill, and what the
// publisher and the single-frame steps take out.
#include "strelka/CFfmpegFile.h"

#include "strelka/CLogHandler.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

void CFfmpegFile::cleanupDecodedPictures()
{
    log(m_logHandler, 30, "CFfmpegFile::cleanupDecodedPictures() called");
    CPictureQueue dropped;
    std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
    m_pictures.swap(dropped);
}

void CFfmpegFile::removePicturesAbove(uint64_t frame)
{
    if (frame == kNoFrame)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
    m_pictures.erase(m_pictures.lower_bound(CPictureKey{frame + 1, 0}), m_pictures.end());
}

void CFfmpegFile::removePicturesBelow(uint64_t frame)
{
    std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
    m_pictures.erase(m_pictures.begin(), m_pictures.lower_bound(CPictureKey{frame, 0}));
}

bool CFfmpegFile::isQueued(uint64_t frame) const
{
    std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
    const auto it = m_pictures.lower_bound(CPictureKey{frame, 0});
    return it != m_pictures.end() && it->first.frameNumber == frame;
}

size_t CFfmpegFile::queuedFrames() const
{
    std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
    return queuedFramesLocked();
}

size_t CFfmpegFile::queuedFramesLocked() const
{
    size_t frames = 0;
    uint64_t previous = kNoFrame;
    for (const auto& entry : m_pictures) {
        if (entry.first.frameNumber != previous)
            ++frames;
        previous = entry.first.frameNumber;
    }
    return frames;
}

// The memory a thread hands pictures over in, kept from one delivery to the next: a picture of
// a station's size is several megabytes, which fresh memory would have to fault in every time.
// A callback that delivers again on the same thread gets a buffer of its own.
class CFfmpegFile::deliveryBuffer {
public:
    deliveryBuffer() : _depth(depth()++) {}
    ~deliveryBuffer() { --depth(); }
    deliveryBuffer(const deliveryBuffer&) = delete;
    deliveryBuffer& operator=(const deliveryBuffer&) = delete;

    // Null when memory is short.
    unsigned char* room(size_t bytes)
    {
        std::vector<std::unique_ptr<unsigned char[]>>& memory = buffers();
        std::vector<size_t>& sizes = bufferSizes();
        if (memory.size() <= _depth) {
            memory.resize(_depth + 1);
            sizes.resize(_depth + 1, 0);
        }
        if (sizes[_depth] < bytes) {
            memory[_depth].reset(new (std::nothrow) unsigned char[bytes]);
            sizes[_depth] = memory[_depth] ? bytes : 0;
        }
        return memory[_depth].get();
    }

private:
    static size_t& depth()
    {
        thread_local size_t d = 0;
        return d;
    }
    static std::vector<std::unique_ptr<unsigned char[]>>& buffers()
    {
        thread_local std::vector<std::unique_ptr<unsigned char[]>> b;
        return b;
    }
    static std::vector<size_t>& bufferSizes()
    {
        thread_local std::vector<size_t> s;
        return s;
    }

    size_t _depth;
};

unsigned char* CFfmpegFile::packedPixels(const CPictureRecord& picture, deliveryBuffer& buffer)
{
    if (picture.width <= 0 || picture.height <= 0 || (!picture.pixels && !picture.source))
        return nullptr;
    const size_t row = static_cast<size_t>(picture.width) * 4;
    unsigned char* pixels = buffer.room(row * static_cast<size_t>(picture.height));
    if (!pixels)
        return nullptr;
    if (picture.pixels) {
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(pixels + row * y, picture.pixels + static_cast<size_t>(picture.stride) * y, row);
        return pixels;
    }
    std::lock_guard<std::mutex> converting(m_convertLock);
    return m_converter.convertInto(picture, pixels, static_cast<int>(row)) ? pixels : nullptr;
}

void CFfmpegFile::deliverQueued(const CPictureRecord& picture)
{
    if (!m_cbFrame || picture.width <= 0 || picture.height <= 0 || (!picture.pixels && !picture.source))
        return;
    // Callers get rows of exactly width * 4 bytes; a converted picture with such rows goes as it
    // is, any other is made for the call.
    deliveryBuffer buffer;
    unsigned char* pixels = picture.pixels;
    if (!pixels || picture.stride != picture.width * 4) {
        pixels = packedPixels(picture, buffer);
        if (!pixels)
            return;
    }
    m_cbFrame(m_cbFrameUser, pixels, picture.width * 4, picture.width, picture.height,
              picture.scanningType, picture.pictureType, picture.frameNumber);
}

std::unique_ptr<CPictureRecord> CFfmpegFile::takePicture(CPictureQueue::iterator it)
{
    std::unique_ptr<CPictureRecord> picture = std::move(it->second);
    m_pictures.erase(it);
    return picture;
}

CFfmpegFile::Delivery CFfmpegFile::deliverCopy(const CPictureRecord& picture)
{
    RtspLib::_cbFrame callback;
    void* user;
    {
        std::lock_guard<std::recursive_mutex> guard(m_pictureLock);
        callback = m_cbFrame;
        user = m_cbFrameUser;
    }
    // A picture kept in the decoder's format is converted straight into the copy.
    deliveryBuffer buffer;
    unsigned char* copy = packedPixels(picture, buffer);
    if (!copy)
        return Delivery::NoCopy;
    if (!callback)
        return Delivery::NoCallback;
    callback(user, copy, picture.width * 4, picture.width, picture.height, picture.scanningType,
             picture.pictureType, picture.frameNumber);
    return Delivery::Delivered;
}
