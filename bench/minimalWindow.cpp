// The baseline of the start-up, idle and memory benchmarks: the least a Qt GUI program does to
// show a window of a station's size with content. One raster window with a backing store, painted
// with a fill and a line of text at its first exposure, as a station's surface is presented.
//
// With the argument "--tick" it also runs a timer of one second that does nothing: the least a
// program that must wake once a second (as a station's clock does) costs when left alone.
//
// With VDEBUG naming "present" it reports each presentation on standard error the way the
// stations' window system does, with the monotonic time it was made at:
//   [present] frame <n> content <0|1> at <ns>

#include <QBackingStore>
#include <QExposeEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool reportPresents()
{
    const char* areas = std::getenv("VDEBUG");
    return areas && (std::strstr(areas, "present") || std::strstr(areas, "all"));
}

class MinimalWindow : public QWindow {
public:
    MinimalWindow() : store_(this) { setGeometry(10, 30, 1280, 751); }

protected:
    void exposeEvent(QExposeEvent*) override
    {
        if (!isExposed())
            return;
        const QRect area(QPoint(0, 0), size());
        store_.resize(size());
        store_.beginPaint(area);
        QPainter painter(store_.paintDevice());
        painter.fillRect(area, QColor(0x1E, 0x32, 0x50));
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("Arial"), 24));
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Kelvo"));
        painter.end();
        store_.endPaint();
        store_.flush(area);
        if (reportPresents()) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::fprintf(stderr, "[present] frame %d content 1 at %lld\n", ++frames_,
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stderr);
        }
    }

private:
    QBackingStore store_;
    int frames_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    MinimalWindow window;
    window.show();
    QTimer tick;
    if (argc > 1 && std::strcmp(argv[1], "--tick") == 0) {
        QObject::connect(&tick, &QTimer::timeout, [] {});
        tick.start(1000);
    }
    return app.exec();
}
