// The picture: hand-over from the library's threads, painting, geometry, the mouse and the wheel.

#include "replay/plugin/hexley/Hexley.h"

#include "framework/win/vMouseEvent.h"
#include "framework/win/vPainter.h"
#include "framework/win/vRect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace RtspLib;

namespace {

// A picture that cannot be handed over within its wait is dropped: a busy paint costs a
// picture, never a stalled decoder.
constexpr int kHandOverWait = hexleyGeneration::handOverWait;
constexpr int kPaintWait = hexleyGeneration::paintWait;
constexpr double kMaxZoom = 8.0;

// The first pixel of the source rectangle along one side: `pan` (a fraction) of `size` in the
// middle, the rectangle of `part` pixels kept inside the picture.
int sourceStart(double pan, int size, int part)
{
    if (std::isnan(pan))
        pan = 0.5;
    const double start = pan * size - part / 2;
    if (!(start > 0))
        return 0;
    return static_cast<int>(std::min(start, static_cast<double>(size - part)));
}

int clampedInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

void Hexley::onLiveFrame(void* user, unsigned char* picture, int stride, int width, int height, _eSCANNING_TYPE,
                         _eAVPictureType, uint64_t frameNumber)
{
    if (auto* self = static_cast<Hexley*>(user))
        self->takePicture(picture, stride, width, height, frameNumber, Source::Live);
}

void Hexley::onFileFrame(void* user, unsigned char* picture, int stride, int width, int height, _eSCANNING_TYPE,
                         _eAVPictureType, uint64_t frameNumber)
{
    if (auto* self = static_cast<Hexley*>(user))
        self->takePicture(picture, stride, width, height, frameNumber, Source::File);
}

void Hexley::takePicture(const unsigned char* picture, int stride, int width, int height, uint64_t frameNumber,
                         Source source)
{
    if (source == Source::Live)
        m_liveFrame = static_cast<int64_t>(frameNumber);
    // A live picture while replaying, or a file picture while live, is not shown.
    if ((source == Source::File) != m_replaying.load())
        return;
    m_currentFrame = static_cast<int64_t>(frameNumber);
    // Two pool threads may deliver at once; the back picture takes one of them only.
    if (m_handingOver.exchange(true))
        return;
    const int back = (m_front.load() + 1) % 2;
    // The back picture is never the one painted: only this hand-over changes the front index.
    if (copyPicture(m_pictures[back], picture, stride, width, height) && m_pictureLock.lock(kHandOverWait)) {
        m_front = back;
        m_pictureLock.unlock();
        invalidate();
    }
    m_handingOver = false;
}

bool Hexley::copyPicture(vwin::vPixmap& target, const unsigned char* picture, int stride, int width, int height)
{
    const int64_t rowBytes = static_cast<int64_t>(width) * 4;
    // Rows shorter than the picture's width would be read past their end.
    if (!picture || width <= 0 || height <= 0 || stride < rowBytes)
        return false;
    try {
        if (!target.create(width, height, 32) || !target.pixels())
            return false;
        // The pixmap keeps its rows bottom-up.
        uint32_t* rows = target.pixels();
        for (int i = 0; i < height; ++i)
            std::memcpy(rows + static_cast<size_t>(height - 1 - i) * width,
                        picture + static_cast<size_t>(i) * static_cast<size_t>(stride), static_cast<size_t>(rowBytes));
        return true;
    } catch (...) {
        logFormat(u" --- rtsp-lib --- EXCEPTION @ reading decoded picture data <<<<<<<<<<<<<<");
        return false;
    }
}

void Hexley::paintEvent(vwin::vPainter& painter)
{
    if (!m_pictureLock.lock(kPaintWait))
        return;
    const int w = width();
    const int h = height();
    if (m_erase) {
        painter.fillRect(vwin::vRect(0, 0, w, h), 0xFF000000);
        m_erase = false;
    }
    const vwin::vPixmap& front = m_pictures[m_front.load()];
    const int pw = front.initialized() ? front.bitmapInfo().bmiHeader.biWidth : 0;
    const int ph = front.initialized() ? front.bitmapInfo().bmiHeader.biHeight : 0;
    if (pw > 0 && ph > 0) {
        // A zoom below 1 (or none at all) shows the whole picture; the source keeps one pixel.
        const double z = m_zoom >= 1 ? m_zoom : 1.0;
        const int sw = std::max(1, static_cast<int>(pw / z));
        const int sh = std::max(1, static_cast<int>(ph / z));
        const int sx = sourceStart(m_panX, pw, sw);
        const int sy = sourceStart(m_panY, ph, sh);
        painter.stretch(0, 0, w, h, front, sx, sy, sw, sh);
    }
    if (m_recording)
        drawRecordingMark(painter, w);
    m_pictureLock.unlock();
}

void Hexley::drawRecordingMark(vwin::vPainter& painter, int w)
{
    const int b = w < 200 ? 20 : 40;
    // At the right edge of the host's area: where the video is cut at the sides, that edge lies
    // inside the window. Where the area is wider than the video, the window's own edge is the
    // last place the mark can still be seen.
    const int x = std::min(m_videoX, 0) + w - b;
    const int y = m_videoY;
    painter.fillEllipse(x, y, b, b, 0xFF500000);
    painter.setColor(0xFFFF0000);
    // Centred both ways.
    painter.drawText(x, y, b, b, 5, u"R");
}

bool Hexley::resizeVideo(int w, int h, int)
{
    const int c = clampedInt(static_cast<int64_t>(h) * 16 / 9);
    const int x = clampedInt((static_cast<int64_t>(w) - c) / 2);
    if (c != m_videoWidth || h != m_videoHeight || x != m_videoX || m_videoY != 0) {
        m_videoX = x;
        m_videoY = 0;
        m_videoWidth = c;
        m_videoHeight = h;
        setGeometry(x, 0, c, h);
    }
    if (hexleyGeneration::erasesAfterResize)
        m_erase = true;
    invalidate();
    return true;
}

bool Hexley::zoom(double z)
{
    m_zoom = z;
    invalidate();
    return false;
}

bool Hexley::midposition(double x, double y)
{
    m_panX = x;
    m_panY = y;
    invalidate();
    return false;
}

void Hexley::mouseEvent(vwin::vMouseEvent& e)
{
    if (!m_control) {
        if (e.action() == vwin::vMouseEvent::actionPress)
            live();
        return;
    }
    if (e.action() == vwin::vMouseEvent::actionPress && e.button() == 1) {
        pause();
        return;
    }
    // A move with a button or a modifier key held pans.
    if (e.action() == vwin::vMouseEvent::actionMove && e.state() != 0) {
        const int w = width();
        const int h = height();
        if (w <= 0 || h <= 0)
            return;
        m_panX = static_cast<double>(e.x()) / w;
        m_panY = static_cast<double>(e.y()) / h;
        // Shown at once, also while the replay stands still.
        update();
    }
}

void Hexley::wheelEvent(vwin::vWheelEvent& e)
{
    if (!m_control)
        return;
    // With a button or a modifier key held the wheel zooms; without, it steps a frame a notch.
    if (e.state() != 0) {
        const double z = e.delta() > 0 ? m_zoom * 2 : m_zoom * 0.5;
        m_zoom = std::isnan(z) ? 1.0 : std::clamp(z, 1.0, kMaxZoom);
        update();
        return;
    }
    step((e.delta() / 120) / conversionRate());
}
