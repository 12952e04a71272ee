// Times the Trim action from the clip list's trimAt to the clip row's label showing the new
// point: once through an expert station that echoes every message (a thread of its own on
// loopback, as another process would be) and once through the link's own loop-back while no
// expert station is connected. Prints the medians. Not a test: it asserts nothing.
//
//   corvane_trim_bench [trims per path]

#include "corvane/ClipList.h"
#include "corvane/ClipListItem.h"
#include "corvane/ClipListWidget.h"
#include "corvane/ExpertConnection.h"
#include "corvane/FrameCount.h"
#include "corvane/tests/cutterWiring.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// An expert station that sends every framed message back framed, on its own thread.
class EchoStation : public QObject {
public:
    void start()
    {
        server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                connect(socket, &QIODevice::readyRead, socket, [socket] {
                    // Each read ends on a whole frame in practice; the cutter's reader copes
                    // either way.
                    socket->write(socket->readAll());
                });
            }
        });
        server->listen(QHostAddress::LocalHost, 0);
        port = server->serverPort();
    }

    std::atomic<quint16> port{0};

private:
    QTcpServer* server = nullptr;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs `trims` Trim actions and returns the time of each, in microseconds, from trimAt to the
// row's label holding the point's time.
std::vector<double> measure(ClipList& list, ClipListWidget& display, int trims)
{
    std::vector<double> times;
    QElapsedTimer clock;
    QLabel* expectedLabel = nullptr;
    QString expectedText;
    bool shown = false;
    // After the display's own slot: the label has its text when this runs.
    QObject::connect(&list, &ClipList::clipUpdated, &display, [&](int, const Clip&) {
        if (!shown && expectedLabel && expectedLabel->text() == expectedText) {
            times.push_back(clock.nsecsElapsed() / 1e3);
            shown = true;
        }
    });
    FrameCount frame = 1;
    for (int i = 0; i < trims; ++i) {
        // Rows show clips 1 to 16: two points each, then a fresh list.
        const int step = i % (2 * ClipListWidget::kRows);
        if (step == 0)
            list.clear();
        const int id = step / 2 + 1;
        frame += 37;
        expectedLabel =
            display.row(id)->findChild<QLabel*>(step % 2 == 0 ? "label_IN" : "label_OUT");
        expectedText = frameToTime(frame);
        shown = false;
        clock.start();
        list.trimAt(frame);
        QElapsedTimer deadline;
        deadline.start();
        while (!shown && deadline.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!shown) {
            std::fprintf(stderr, "trim %d never showed\n", i);
            break;
        }
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int trims = argc > 1 ? std::max(1, std::atoi(argv[1])) : 640;

    // The clip list writes its file in the working directory.
    QTemporaryDir directory;
    QDir::setCurrent(directory.path());
    currentFps = 25;

    QThread stationThread;
    // Deleted on its own thread when that thread ends.
    auto* station = new EchoStation;
    station->moveToThread(&stationThread);
    QObject::connect(&stationThread, &QThread::finished, station, &QObject::deleteLater);
    stationThread.start();
    QMetaObject::invokeMethod(station, [station] { station->start(); },
                              Qt::BlockingQueuedConnection);

    std::printf("trimAt to the row's label, %d trims per path, medians in microseconds\n", trims);
    struct Path {
        const char* name;
        bool connected;
        bool clipFile;
    };
    const Path paths[] = {
        {"echoing expert station", true, true},
        {"loop-back", false, true},
        // The share of the clip file, written and synced to disk on every change of a clip.
        {"echoing, no clip file", true, false},
        {"loop-back, no clip file", false, false},
    };
    for (const Path& path : paths) {
        ClipList list;
        ExpertConnection link;
        ClipListWidget display;
        display.resize(400, 573);
        display.show();
        corvanetest::wireListToLink(list, link);
        corvanetest::wireListToDisplay(list, display);
        if (path.clipFile)
            list.setMetaDataFile("bench");
        if (path.connected) {
            link.connectToHost("127.0.0.1", station->port);
            if (!link.waitForConnected(5000)) {
                std::fprintf(stderr, "no expert station\n");
                return 1;
            }
        }
        // The recording's start announces the rate the points are counted at.
        link.sendRecStart();
        QElapsedTimer deadline;
        deadline.start();
        while (link.expertFps() != currentFps && deadline.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const std::vector<double> times = measure(list, display, trims);
        std::printf("  %-24s %4zu trims  median %8.1f\n", path.name, times.size(), median(times));
    }

    stationThread.quit();
    stationThread.wait();
    return 0;
}
