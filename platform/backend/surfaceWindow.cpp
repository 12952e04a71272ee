#include "platform/backend/surfaceWindow.h"

#include "platform/backend/composer.h"
#include "platform/backend/keyMap.h"
#include "platform/internal/pixelMemory.h"
#include "platform/sys/debugLog.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace platform::backend {

namespace {

std::optional<inbound::MouseButton> buttonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return inbound::MouseButton::Left;
    case Qt::RightButton:
        return inbound::MouseButton::Right;
    case Qt::MiddleButton:
        return inbound::MouseButton::Middle;
    case Qt::BackButton:
        return inbound::MouseButton::X1;
    case Qt::ForwardButton:
        return inbound::MouseButton::X2;
    default:
        return std::nullopt;
    }
}

QRect qrect(const RECT& r)
{
    return QRect(r.left, r.top, std::max<LONG>(r.right - r.left, 1), std::max<LONG>(r.bottom - r.top, 1));
}

// One keyboard for every window: a sequence begun in one window ends in the next. Never
// deleted: a key may still come in while the process ends.
Composer& composer()
{
    static auto* c = new Composer;
    return *c;
}

bool is32Bit(QImage::Format f)
{
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

// With VDEBUG=present every presentation is reported with the monotonic time it was made at and
// whether the window shows more than one colour: the benchmarks time the start-up by it.
void reportPresent(const internal::Surface& shown)
{
    if (!debugEnabled("present"))
        return;
    static std::atomic<int> frames{0};
    bool content = false;
    for (uint32_t p : shown.pixels) {
        if (((p ^ shown.pixels.front()) & 0x00FFFFFFu) != 0) {
            content = true;
            break;
        }
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    debugLog("present", "frame %d content %d at %lld", ++frames, content ? 1 : 0,
             static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

// A desktop answers an activation it makes at once; under load within a good part of a second.
constexpr std::chrono::milliseconds kEchoBound{1000};

} // namespace

SurfaceWindow::SurfaceWindow(HWND window, bool managed) : handle_(window), managed_(managed), store_(this)
{
    setSurfaceType(QSurface::RasterSurface);
    echoTimer_.setSingleShot(true);
    QObject::connect(&echoTimer_, &QTimer::timeout, [this] { forgetLateEchoes(); });
}

SurfaceWindow::~SurfaceWindow() = default;

void SurfaceWindow::apply(const SurfaceState& s)
{
    if (s.serial <= serial_)
        return;
    serial_ = s.serial;
    pixels_ = s.pixels;
    painted_ = s.painted;

    // The frame is in the pixels, drawn by the window system.
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (s.tool)
        flags |= Qt::Tool;
    else if (s.owner)
        flags |= Qt::Dialog; // so Qt tells the desktop the owner it stays above
    if (s.topmost)
        flags |= Qt::WindowStaysOnTopHint;
    if (this->flags() != flags)
        setFlags(flags);
    const QString title = QString::fromUtf16(s.title.data(), static_cast<int>(s.title.size()));
    if (this->title() != title)
        setTitle(title);
    const QRect geometry = qrect(s.geometry);
    if (geometry != requested_) {
        requested_ = geometry;
        setGeometry(geometry);
    }
    QRegion mask;
    for (const RECT& r : s.mask)
        mask += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (this->mask() != mask)
        setMask(mask);
    if (!s.visible) {
        if (isVisible())
            hide();
        return;
    }
    if (s.minimized) {
        if (windowState() != Qt::WindowMinimized)
            showMinimized();
        return;
    }
    if (!isVisible() || windowState() == Qt::WindowMinimized) {
        awaitEcho(); // desktops activate what they map; that is no user's doing
        showNormal();
    }
    if (!painted_) {
        prepareStore();
        return;
    }
    present(QRect(QPoint(0, 0), geometry.size()));
}

void SurfaceWindow::prepareStore()
{
    // The backing store's memory is mapped as it is first written, which costs about as much as
    // the window's painting: it is written here, while the window system paints, rather than
    // when the first picture is copied in. Nothing of it shows: a picture is flushed only once
    // the painting is done, and it covers the whole store.
    if (!pixels_)
        return;
    QSize size;
    {
        std::lock_guard<std::mutex> lock(pixels_->lock);
        size = QSize(std::max(pixels_->width, 1), std::max(pixels_->height, 1));
    }
    if (store_.size() == size)
        return;
    store_.resize(size);
    store_.beginPaint(QRegion(QRect(QPoint(0, 0), size)));
    if (auto* image = dynamic_cast<QImage*>(store_.paintDevice())) {
        internal::mapAtOnce(image->bits(), static_cast<size_t>(image->sizeInBytes()));
        image->fill(0xFF000000u);
    }
    store_.endPaint();
}

void SurfaceWindow::present(const QRect& dirty)
{
    // Pixels that are still being painted for the first time are not shown.
    if (!isExposed() || !pixels_ || !painted_)
        return;
    std::lock_guard<std::mutex> lock(pixels_->lock);
    const QSize size(std::max(pixels_->width, 1), std::max(pixels_->height, 1));
    if (store_.size() != size)
        store_.resize(size);
    const QRect area = dirty & QRect(QPoint(0, 0), QSize(pixels_->width, pixels_->height));
    if (area.isEmpty())
        return;
    store_.beginPaint(QRegion(area));
    QPaintDevice* device = store_.paintDevice();
    auto* image = dynamic_cast<QImage*>(device);
    if (image && is32Bit(image->format()) && image->width() >= size.width() && image->height() >= size.height()) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const uint32_t* from = pixels_->pixels.data() + static_cast<size_t>(y) * pixels_->width;
            auto* to = reinterpret_cast<uint32_t*>(image->scanLine(y));
            // The top byte is not used by the window system; Qt wants it opaque.
            for (int x = area.left(); x <= area.right(); ++x)
                to[x] = from[x] | 0xFF000000u;
        }
    } else {
        const QImage source(reinterpret_cast<const uchar*>(pixels_->pixels.data()), pixels_->width, pixels_->height,
                            pixels_->width * 4, QImage::Format_RGB32);
        QPainter painter(device);
        painter.drawImage(area.topLeft(), source, area);
    }
    store_.endPaint();
    store_.flush(QRegion(area));
    reportPresent(*pixels_);
}

void SurfaceWindow::requestActivation()
{
    awaitEchoUnlessFocused();
    requestActivate();
}

void SurfaceWindow::awaitEcho()
{
    echoesDue_.push_back(std::chrono::steady_clock::now() + kEchoBound);
    if (!echoTimer_.isActive())
        echoTimer_.start(kEchoBound);
}

void SurfaceWindow::awaitEchoUnlessFocused()
{
    // A window that has the focus sees no echo, unless an earlier request is still moving it.
    if (QGuiApplication::focusWindow() != this || anyEchoAwaited())
        awaitEcho();
}

void SurfaceWindow::forgetLateEchoes()
{
    const auto now = std::chrono::steady_clock::now();
    size_t late = 0;
    while (!echoesDue_.empty() && echoesDue_.front() <= now) {
        echoesDue_.pop_front();
        ++late;
    }
    if (late)
        debugLog("activation", "%zu activation echo(es) of window %08x did not come: forgotten", late,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle_)));
    if (!echoesDue_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(echoesDue_.front() - now);
        echoTimer_.start(std::max(left, std::chrono::milliseconds(1)));
    }
}

bool SurfaceWindow::anyEchoAwaited()
{
    for (QWindow* w : QGuiApplication::allWindows()) {
        auto* surface = dynamic_cast<SurfaceWindow*>(w);
        if (!surface)
            continue;
        surface->forgetLateEchoes();
        if (!surface->echoesDue_.empty())
            return true;
    }
    return false;
}

void SurfaceWindow::raiseOnDesktop()
{
    if (managed_)
        raise();
}

bool SurfaceWindow::takeQuietActivation()
{
    forgetLateEchoes();
    if (echoesDue_.empty())
        return false;
    echoesDue_.pop_front();
    if (echoesDue_.empty())
        echoTimer_.stop();
    return true;
}

bool SurfaceWindow::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Close:
        // The window system decides: its window gets SC_CLOSE and may refuse.
        e->ignore();
        inbound::closeRequested(handle_);
        return true;
    case QEvent::Leave:
        inbound::mouseLeft();
        return true;
    case QEvent::InputMethod: {
        // What an input method made of the keys (the desktop's own, where one is set up).
        const QString text = static_cast<QInputMethodEvent*>(e)->commitString();
        if (!text.isEmpty())
            inbound::text(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                              static_cast<size_t>(text.size())));
        e->accept();
        return true;
    }
    case QEvent::InputMethodQuery: {
        // The surface takes text, so an input method sends what it makes; it shows nothing of
        // what is under way.
        auto* query = static_cast<QInputMethodQueryEvent*>(e);
        if (query->queries() & Qt::ImEnabled)
            query->setValue(Qt::ImEnabled, true);
        query->accept();
        return true;
    }
    default:
        return QWindow::event(e);
    }
}

void SurfaceWindow::exposeEvent(QExposeEvent*)
{
    // All of the pixels: present() cuts this to their size under their lock, as the window's
    // thread may be resizing them right now.
    if (isExposed() && pixels_)
        present(QRect(0, 0, internal::Surface::kMaxSide, internal::Surface::kMaxSide));
}

void SurfaceWindow::resizeEvent(QResizeEvent*)
{
    reportGeometry();
}

void SurfaceWindow::moveEvent(QMoveEvent*)
{
    reportGeometry();
}

void SurfaceWindow::reportGeometry()
{
    // Only what the desktop did: an echo of our own change would undo a newer one.
    const QRect g = geometry();
    if (g == requested_ || !isVisible())
        return;
    requested_ = g;
    inbound::geometryChanged(handle_, RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
}

void SurfaceWindow::mousePressEvent(QMouseEvent* e)
{
    // Qt asks for the window's activation as it is pressed. The window system decides itself what
    // a press activates (nothing while the window is disabled, and a modal window takes the
    // activation back), as it does for the clicks of its own tests: Qt's echo is not reported.
    awaitEchoUnlessFocused();
    if (std::optional<inbound::MouseButton> b = buttonOf(e->button())) {
        const QPoint p = e->screenPos().toPoint();
        inbound::mouseButton(p.x(), p.y(), *b, inbound::Press::Down);
    }
}

void SurfaceWindow::mouseReleaseEvent(QMouseEvent* e)
{
    if (std::optional<inbound::MouseButton> b = buttonOf(e->button())) {
        const QPoint p = e->screenPos().toPoint();
        inbound::mouseButton(p.x(), p.y(), *b, inbound::Press::Up);
    }
}

void SurfaceWindow::mouseDoubleClickEvent(QMouseEvent*)
{
    // The window system tells double clicks apart itself, for the classes that want them.
}

void SurfaceWindow::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->screenPos().toPoint();
    inbound::mouseMove(p.x(), p.y());
}

void SurfaceWindow::wheelEvent(QWheelEvent* e)
{
    const int delta = e->angleDelta().y();
    if (delta == 0)
        return;
    const QPoint p = e->globalPosition().toPoint();
    inbound::mouseWheel(p.x(), p.y(), delta);
}

void SurfaceWindow::keyPressEvent(QKeyEvent* e)
{
    const KeyPress k = keyPressOf(*e);
    const QString text = composer().feed(e->nativeVirtualKey(), e->text());
    const std::u16string_view typed(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    if (!k.vk) {
        // A character with no key the window system knows: it still arrives.
        if (!typed.empty())
            inbound::text(typed);
        return;
    }
    // AltGr is Ctrl and the right Alt together, as programs know it, so what it types is no
    // system key.
    if (e->key() == Qt::Key_AltGr && !e->isAutoRepeat())
        inbound::key(VK_LCONTROL, inbound::Press::Down, std::u16string_view());
    // Space after a dead key types what the compose table makes of the two (the accent itself,
    // or an apostrophe); alone it types the window system's own blank.
    const bool composedWithSpace = k.vk == VK_SPACE && text != e->text();
    if (k.layoutText || composedWithSpace)
        inbound::key(k.vk, inbound::Press::Down, typed);
    else
        inbound::key(k.vk, inbound::Press::Down);
}

void SurfaceWindow::keyReleaseEvent(QKeyEvent* e)
{
    if (e->isAutoRepeat())
        return; // a held key repeats its presses only
    const KeyPress k = keyPressOf(*e);
    if (!k.vk)
        return;
    inbound::key(k.vk, inbound::Press::Up);
    if (e->key() == Qt::Key_AltGr)
        inbound::key(VK_LCONTROL, inbound::Press::Up);
}

} // namespace platform::backend
