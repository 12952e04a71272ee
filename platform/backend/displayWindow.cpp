#include "platform/backend/displayWindow.h"

#include <QImage>
#include <QPainter>
#include <QScreen>

namespace platform::backend {

namespace {

// Drawing on a display is not announced: the window looks for changes at this pace.
constexpr int kRefreshMs = 40;

} // namespace

DisplayWindow::DisplayWindow(QScreen* screen, std::shared_ptr<internal::Surface> pixels) : pixels_(std::move(pixels))
{
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
             Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
    setScreen(screen);
    setGeometry(screen->geometry());
    startTimer(kRefreshMs);
}

void DisplayWindow::timerEvent(QTimerEvent*)
{
    const uint64_t changes = pixels_->changes.load(std::memory_order_relaxed);
    if (changes == shown_)
        return;
    shown_ = changes;
    update();
}

void DisplayWindow::paintEvent(QPaintEvent*)
{
    QImage image;
    {
        std::lock_guard<std::mutex> lock(pixels_->lock);
        if (pixels_->width <= 0 || pixels_->height <= 0)
            return;
        // The top byte is not shown: a display is opaque.
        image = QImage(reinterpret_cast<const uchar*>(pixels_->pixels.data()), pixels_->width, pixels_->height,
                       pixels_->width * 4, QImage::Format_RGB32)
                    .copy();
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), image);
}

} // namespace platform::backend
