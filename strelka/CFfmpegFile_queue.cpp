// The player's queue of decoded pictures: what the read thread and the seeks fill, and what the
// publisher and the single-frame steps take out.
#include "strelka/CFfmpegFile.h"

#include "strelka/CLogHandler.h"

#include <memory>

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

void CFfmpegFile::deliverQueued(const CPictureRecord& picture)
{
    if (!m_cbFrame || picture.width <= 0 || picture.height <= 0 || !picture.pixels)
        return;
    // Callers get rows of exactly width * 4 bytes; padded rows need a packed copy.
    std::unique_ptr<unsigned char[]> packed;
    unsigned char* pixels = picture.pixels;
    if (picture.stride != picture.width * 4) {
        packed = picture.copyPixels();
        if (!packed)
            return;
        pixels = packed.get();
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
    const std::unique_ptr<unsigned char[]> copy = picture.copyPixels();
    if (!copy)
        return Delivery::NoCopy;
    if (!callback)
        return Delivery::NoCallback;
    callback(user, copy.get(), picture.width * 4, picture.width, picture.height,
             picture.scanningType, picture.pictureType, picture.frameNumber);
    return Delivery::Delivered;
}
