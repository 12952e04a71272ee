// The backend thread: the QGuiApplication, the surfaces of the top-level windows and the screens.

#include "platform/backend/backend.h"

#include "platform/backend/displayWindow.h"
#include "platform/backend/fonts.h"
#include "platform/backend/surfaceWindow.h"
#include "platform/sys/debugLog.h"
#include "platform/user/inbound.h"
#include "platform/user/messages.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::backend {

namespace {

// What a thread hands the backend thread through Qt's queue, and what it leaves for the thread
// that waits for it. Qt's queue and its wait are not built with the thread sanitizer, which would
// take the hand-off for a race: under the sanitizer the order is told to it on the address of
// the job where Qt keeps it. The job is moved there last, after Qt has written the rest of its
// record. In other builds this is f alone.
template <typename F>
class Job {
public:
    explicit Job(F f) : f_(std::move(f)) {}
    Job(Job&& other) : f_(std::move(other.f_)) { release(); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    Job& operator=(Job&&) = delete;
    // Whoever frees the job (the waiting thread, after a blocking call) comes after its run.
    ~Job() { acquire(); }

    void operator()()
    {
        acquire();
        f_();
        release();
    }

private:
#if defined(__SANITIZE_THREAD__)
    void acquire() { __tsan_acquire(this); }
    void release() { __tsan_release(this); }
#else
    void acquire() {}
    void release() {}
#endif

    F f_;
};

template <typename F>
Job<std::decay_t<F>> job(F&& f)
{
    return Job<std::decay_t<F>>(std::forward<F>(f));
}

RECT rectOf(const QRect& r)
{
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

Qt::CursorShape qtShape(CursorShape shape)
{
    switch (shape) {
    case CursorShape::Hidden:
        return Qt::BlankCursor;
    case CursorShape::Arrow:
        return Qt::ArrowCursor;
    case CursorShape::IBeam:
        return Qt::IBeamCursor;
    case CursorShape::Wait:
        return Qt::WaitCursor;
    case CursorShape::Cross:
        return Qt::CrossCursor;
    case CursorShape::UpArrow:
        return Qt::UpArrowCursor;
    case CursorShape::SizeNWSE:
        return Qt::SizeFDiagCursor;
    case CursorShape::SizeNESW:
        return Qt::SizeBDiagCursor;
    case CursorShape::SizeWE:
        return Qt::SizeHorCursor;
    case CursorShape::SizeNS:
        return Qt::SizeVerCursor;
    case CursorShape::SizeAll:
        return Qt::SizeAllCursor;
    case CursorShape::No:
        return Qt::ForbiddenCursor;
    case CursorShape::Hand:
        return Qt::PointingHandCursor;
    case CursorShape::AppStarting:
        return Qt::BusyCursor;
    case CursorShape::Help:
        return Qt::WhatsThisCursor;
    }
    return Qt::ArrowCursor;
}

// Armed on the backend thread while its loop runs; see LoopExit::~LoopExit below.
struct LoopExit {
    bool armed = false;
    ~LoopExit();
};

thread_local LoopExit loopExit;

class Backend {
public:
    ~Backend() { stop(); }

    // Starts the backend when asked to; false when there is no windowing system to use.
    bool ensureStarted(bool start)
    {
        std::lock_guard<std::mutex> guard(startLock_);
        if (context_ || !start || tried_)
            return context_ != nullptr;
        tried_ = true;
        if (QCoreApplication* existing = QCoreApplication::instance()) {
            // The process brought its own application: work on its thread.
            if (!qobject_cast<QGuiApplication*>(existing)) {
                debugLog("backend", "the process has no QGuiApplication: windows are not shown");
                return false;
            }
            context_ = new QObject;
            context_->moveToThread(existing->thread());
            if (QThread::currentThread() == existing->thread())
                watchScreens();
            else
                QMetaObject::invokeMethod(context_, [this] { watchScreens(); }, Qt::BlockingQueuedConnection);
            return true;
        }
        // The environment is written only here, on this thread, while no other thread of the
        // backend runs: the font configuration loaded meanwhile reads it, as does the backend
        // thread, and a read beside a write can meet a freed table.
        const bool ownCompose = prepareEnvironment();
        std::promise<void> constructed;
        std::promise<void> restored;
        std::promise<void> ready;
        thread_ = std::thread([this, &constructed, &ready, back = restored.get_future()]() mutable {
            run(constructed, back, ready);
        });
        // The windowing system takes a while to start, and text is what a program asks for next:
        // the font configuration loads here meanwhile.
        loadFontConfiguration();
        // Qt has read its settings once its application exists. The compose setting is taken back
        // while the backend thread waits for that, before it does anything else: programs started
        // later get the user's environment.
        constructed.get_future().wait();
        if (ownCompose)
            qunsetenv("QT_IM_MODULE");
        restored.set_value();
        ready.get_future().wait();
        return context_ != nullptr;
    }

    std::vector<Screen> screens()
    {
        ensureStarted(true);
        std::lock_guard<std::mutex> guard(screensLock_);
        if (screens_.empty())
            return {Screen{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 768}, u"DISPLAY1"}};
        return screens_;
    }

    // Runs f on the backend thread later; does nothing when the backend is not running.
    template <typename F>
    void post(bool start, F&& f)
    {
        if (!ensureStarted(start))
            return;
        QMetaObject::invokeMethod(context_, job(std::forward<F>(f)), Qt::QueuedConnection);
    }

    // Runs f on the backend thread and waits for it; the backend never waits for anyone else.
    template <typename F>
    void call(F&& f)
    {
        if (!ensureStarted(false))
            return;
        if (QThread::currentThread() == context_->thread())
            f();
        else
            QMetaObject::invokeMethod(context_, job(std::forward<F>(f)), Qt::BlockingQueuedConnection);
    }

    // Backend thread only.
    SurfaceWindow* surface(HWND h)
    {
        auto it = surfaces_.find(h);
        return it == surfaces_.end() ? nullptr : it->second;
    }
    SurfaceWindow* makeSurface(HWND h)
    {
        SurfaceWindow*& s = surfaces_[h];
        if (!s) {
            const QString platform = QGuiApplication::platformName();
            s = new SurfaceWindow(h, platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"));
            s->setCursor(QCursor(qtShape(cursor_.load())));
        }
        return s;
    }
    // Any thread: the shape surfaces made from now on show.
    void setCursorShape(CursorShape shape) { cursor_.store(shape); }
    // Backend thread only.
    void applyCursorShape()
    {
        const QCursor cursor(qtShape(cursor_.load()));
        for (auto& [h, s] : surfaces_)
            s->setCursor(cursor);
    }
    void dropSurface(HWND h)
    {
        auto it = surfaces_.find(h);
        if (it == surfaces_.end())
            return;
        delete it->second;
        surfaces_.erase(it);
    }

    // Backend thread only: the window showing a display's pixels over the screen of that name.
    void showDisplay(const std::u16string& screenName, std::shared_ptr<internal::Surface> pixels)
    {
        if (displays_.count(screenName))
            return;
        for (QScreen* screen : QGuiApplication::screens()) {
            const QString name = screen->name();
            if (std::u16string(reinterpret_cast<const char16_t*>(name.utf16()), static_cast<size_t>(name.size())) !=
                screenName)
                continue;
            auto* w = new DisplayWindow(screen, std::move(pixels));
            w->show();
            displays_[screenName] = w;
            return;
        }
    }
    void hideDisplay(const std::u16string& screenName)
    {
        auto it = displays_.find(screenName);
        if (it == displays_.end())
            return;
        delete it->second;
        displays_.erase(it);
    }

    // The process is ending with `status`: the backend thread takes its windows and application
    // down itself.
    static void stopAtExit(int status, void*);

    void stop()
    {
        std::lock_guard<std::mutex> guard(startLock_);
        if (!thread_.joinable())
            return;
        // A thread never waits for itself: ended from the backend's own loop, the process goes
        // on ending without it.
        if (std::this_thread::get_id() == thread_.get_id()) {
            thread_.detach();
            return;
        }
        QMetaObject::invokeMethod(context_, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        thread_.join();
        ownThread_.store(std::thread::id());
        context_ = nullptr;
    }

    // True on the thread this backend started; takes no lock, so it may be asked while another
    // thread stops the backend.
    bool onOwnThread() const { return ownThread_.load() == std::this_thread::get_id(); }

private:
    // `constructed` is set once the application exists, and the thread then waits for `restored`
    // (the starting thread has taken its environment settings back) before it goes on.
    void run(std::promise<void>& constructed, std::future<void>& restored, std::promise<void>& ready)
    {
        ownThread_.store(std::this_thread::get_id());
        static int argc = 1;
        static char name[] = "station";
        static char* argv[] = {name, nullptr};
        auto* app = new QGuiApplication(argc, argv);
        constructed.set_value();
        restored.wait();
        app->setQuitOnLastWindowClosed(false);
        // Should the process end from another thread than main: Qt's globals register their
        // clean-up as they are made, so this clean-up comes before theirs.
        ::on_exit(stopAtExit, nullptr);
        context_ = new QObject;
        watchScreens();
        debugLog("backend", "started on the %s platform", qPrintable(QGuiApplication::platformName()));
        ready.set_value();
        loopExit.armed = true;
        app->exec();
        loopExit.armed = false;
        for (auto& [h, s] : surfaces_)
            delete s;
        surfaces_.clear();
        for (auto& [name, d] : displays_)
            delete d;
        displays_.clear();
        delete context_;
        delete app;
    }

    // What the application reads as it starts; true when the compose setting was made here and is
    // to be taken back once the application exists.
    static bool prepareEnvironment()
    {
        // Without a display (a service, a build machine) windows live on the offscreen platform.
        if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Dead keys and compose sequences are worked out here in the order the keys come (see
        // composer.h); Qt's own compose handling would hand its results on ahead of the keys
        // typed before them. A desktop's input method, where one is set, still works.
        const bool ownCompose = !std::getenv("QT_IM_MODULE");
        if (ownCompose)
            qputenv("QT_IM_MODULE", "none");
        return ownCompose;
    }

    // Backend thread.
    void watchScreens()
    {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        auto refresh = [this] { refreshScreens(); };
        QObject::connect(app, &QGuiApplication::screenAdded, context_, [this, refresh](QScreen* s) {
            watchScreen(s);
            refresh();
        });
        QObject::connect(app, &QGuiApplication::screenRemoved, context_, refresh);
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, context_, refresh);
        for (QScreen* s : QGuiApplication::screens())
            watchScreen(s);
        QObject::connect(app, &QGuiApplication::focusWindowChanged, context_, [this](QWindow* w) { focusChanged(w); });
        refresh();
    }

    void watchScreen(QScreen* s)
    {
        QObject::connect(s, &QScreen::geometryChanged, context_, [this] { refreshScreens(); });
        QObject::connect(s, &QScreen::availableGeometryChanged, context_, [this] { refreshScreens(); });
    }

    void refreshScreens()
    {
        std::vector<Screen> list;
        QScreen* primary = QGuiApplication::primaryScreen();
        auto add = [&](QScreen* s) {
            const QString name = s->name();
            list.push_back(Screen{rectOf(s->geometry()), rectOf(s->availableGeometry()),
                                  std::u16string(reinterpret_cast<const char16_t*>(name.utf16()),
                                                 static_cast<size_t>(name.size()))});
        };
        if (primary)
            add(primary);
        for (QScreen* s : QGuiApplication::screens())
            if (s != primary)
                add(s);
        std::lock_guard<std::mutex> guard(screensLock_);
        screens_ = std::move(list);
    }

    // Activation the desktop made on its own is reported; echoes of our own requests are not.
    void focusChanged(QWindow* w)
    {
        auto* now = dynamic_cast<SurfaceWindow*>(w);
        SurfaceWindow* before = surface(focused_);
        focused_ = now ? now->handle() : nullptr;
        if (now) {
            if (!now->takeQuietActivation())
                inbound::activated(now->handle());
        } else if (before) {
            inbound::deactivated(before->handle());
        }
    }

    std::mutex startLock_;
    bool tried_ = false;
    std::thread thread_;
    std::atomic<std::thread::id> ownThread_{};
    QObject* context_ = nullptr; // lives on the backend thread; calls are queued to it
    std::mutex screensLock_;
    std::vector<Screen> screens_;
    std::map<HWND, SurfaceWindow*> surfaces_; // backend thread only
    std::map<std::u16string, DisplayWindow*> displays_; // backend thread only, by screen name
    std::atomic<CursorShape> cursor_{CursorShape::Arrow};
    HWND focused_ = nullptr;
};

Backend& backend()
{
    static Backend b;
    return b;
}

void Backend::stopAtExit(int status, void*)
{
    Backend& b = backend();
    // Qt ends the process from the backend's own loop when the display has gone. Nothing of Qt
    // can be taken down from inside that loop, and the program's other threads still run: the
    // process ends here with its status rather than abort on a thread that would wait for
    // itself. Standard output and error are written out first, unless another thread holds them
    // (a thread blocked reading or writing a stream keeps its lock for good).
    if (b.onOwnThread()) {
        for (FILE* stream : {stdout, stderr}) {
            if (::ftrylockfile(stream) == 0) {
                ::fflush_unlocked(stream);
                ::funlockfile(stream);
            }
        }
        std::_Exit(status);
    }
    b.stop();
}

// Qt ends the process from inside the backend's loop when the display has gone. exit() first
// destroys the calling thread's thread_local objects, then runs the exit handlers, newest first:
// those of the globals Qt made after the backend started (its font database, its paint engines'
// data) would go while the program's other threads still paint with them. Registered now, the
// stop runs before any of them, with the process's status.
LoopExit::~LoopExit()
{
    if (armed)
        ::on_exit(Backend::stopAtExit, nullptr);
}

// The process ends when its main thread leaves main(); that thread's own clean-up runs before any
// global of Qt goes, so the backend stops there, while everything it uses still exists.
struct MainThreadExit {
    bool armed = false;
    ~MainThreadExit()
    {
        if (armed)
            backend().stop();
    }
};

thread_local MainThreadExit mainThreadExit;

void armOnMainThread()
{
    thread_local bool checked = false;
    if (checked)
        return;
    checked = true;
    if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid())
        mainThreadExit.armed = true;
}

} // namespace

bool applicationReady()
{
    armOnMainThread();
    return backend().ensureStarted(true);
}

std::vector<Screen> screens()
{
    armOnMainThread();
    return backend().screens();
}

void syncSurface(HWND window, const SurfaceState& state)
{
    armOnMainThread();
    backend().post(state.visible, [window, state] {
        Backend& b = backend();
        SurfaceWindow* s = state.visible ? b.makeSurface(window) : b.surface(window);
        if (!s)
            return;
        // A window manager keeps a window above the one that owns it.
        SurfaceWindow* owner = state.owner ? b.surface(state.owner) : nullptr;
        if (s->transientParent() != owner && owner != s)
            s->setTransientParent(owner);
        s->apply(state);
    });
}

void presentSurface(HWND window, const RECT& dirty)
{
    armOnMainThread();
    backend().post(false, [window, dirty] {
        if (SurfaceWindow* s = backend().surface(window))
            s->present(QRect(dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top));
    });
}

void raiseSurfaces(const std::vector<HWND>& bottomFirst)
{
    armOnMainThread();
    backend().post(false, [bottomFirst] {
        for (HWND window : bottomFirst)
            if (SurfaceWindow* s = backend().surface(window); s && s->isVisible())
                s->raiseOnDesktop();
    });
}

void beginSystemMove(HWND window)
{
    armOnMainThread();
    backend().post(false, [window] {
        if (SurfaceWindow* s = backend().surface(window); s && s->isVisible())
            s->startSystemMove();
    });
}

void beginSystemResize(HWND window, int edge)
{
    Qt::Edges edges;
    switch (edge) {
    case HTLEFT:
        edges = Qt::LeftEdge;
        break;
    case HTRIGHT:
        edges = Qt::RightEdge;
        break;
    case HTTOP:
        edges = Qt::TopEdge;
        break;
    case HTBOTTOM:
        edges = Qt::BottomEdge;
        break;
    case HTTOPLEFT:
        edges = Qt::TopEdge | Qt::LeftEdge;
        break;
    case HTTOPRIGHT:
        edges = Qt::TopEdge | Qt::RightEdge;
        break;
    case HTBOTTOMLEFT:
        edges = Qt::BottomEdge | Qt::LeftEdge;
        break;
    case HTBOTTOMRIGHT:
        edges = Qt::BottomEdge | Qt::RightEdge;
        break;
    default:
        return;
    }
    armOnMainThread();
    backend().post(false, [window, edges] {
        if (SurfaceWindow* s = backend().surface(window); s && s->isVisible())
            s->startSystemResize(edges);
    });
}

void setClipboardText(const std::u16string& text)
{
    armOnMainThread();
    const QString copy = QString::fromUtf16(text.data(), static_cast<int>(text.size()));
    backend().post(true, [copy] {
        if (QClipboard* c = QGuiApplication::clipboard())
            c->setText(copy);
    });
}

void activateSurface(HWND window)
{
    armOnMainThread();
    backend().post(false, [window] {
        if (SurfaceWindow* s = backend().surface(window); s && s->isVisible())
            s->requestActivation();
    });
}

void destroySurface(HWND window)
{
    armOnMainThread();
    backend().post(false, [window] { backend().dropSurface(window); });
}

void showDisplay(const std::u16string& screenName, std::shared_ptr<internal::Surface> pixels)
{
    armOnMainThread();
    backend().post(false, [screenName, pixels] { backend().showDisplay(screenName, pixels); });
}

void hideDisplay(const std::u16string& screenName)
{
    armOnMainThread();
    backend().post(false, [screenName] { backend().hideDisplay(screenName); });
}

void showCursor(CursorShape shape)
{
    armOnMainThread();
    backend().setCursorShape(shape);
    backend().post(false, [] { backend().applyCursorShape(); });
}

std::optional<Pixels> grabSurface(HWND window)
{
    armOnMainThread();
    std::optional<Pixels> out;
    backend().call([window, &out] {
        SurfaceWindow* s = backend().surface(window);
        if (!s || !s->isVisible() || !s->screen())
            return;
        const QImage image = s->screen()->grabWindow(s->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            return;
        Pixels p;
        p.width = image.width();
        p.height = image.height();
        p.data.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
        for (int y = 0; y < p.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            for (int x = 0; x < p.width; ++x)
                p.data[static_cast<size_t>(y) * p.width + x] = row[x] & 0x00FFFFFF;
        }
        out = std::move(p);
    });
    return out;
}

} // namespace platform::backend
