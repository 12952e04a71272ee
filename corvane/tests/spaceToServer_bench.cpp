// Times the Space key in the cutter's window, while recording, to the calculation server's
// receipt of the point, and to the clip's row showing it, through the real expert station (the
// client's test build, a process of its own) and the tests' RTSP server. The window runs here,
// on Qt's offscreen platform; the server is a thread of this program that notes when each line
// arrives. Prints the medians. Not a test: it asserts nothing.
//
//   corvane_space_bench [points]

#include "corvane/ClipListItem.h"
#include "corvane/ClipListWidget.h"
#include "corvane/CutterLook.h"
#include "corvane/CutterWindow.h"
#include "corvane/FrameCount.h"
#include "corvane/tests/calcServer.h"
#include "corvane/tests/expertLayout.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/rinkStation.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Pumps the window's events until `condition` holds; false after `seconds`.
bool pumpUntil(const std::function<bool()>& condition, int seconds = 60)
{
    QElapsedTimer deadline;
    deadline.start();
    while (!condition()) {
        if (deadline.elapsed() > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int points = argc > 1 ? std::max(1, std::atoi(argv[1])) : 80;

    // The window and the stations write their files in a directory of their own.
    QTemporaryDir directory;
    QDir::setCurrent(directory.path());

    corvanetest::CalcServer calc;
    const uint16_t cutterPort = vtest::unusedPort();
    vtest::RinkStation expert("expert");
    vtest::RtspTestServer rtsp;
    if (!calc.listening() || !rtsp.start() ||
        !expert.setLayout(corvanetest::expertLayout(calc.port(), cutterPort)) || !expert.start() ||
        !vtest::waitFor([&] { return calc.connections() == 1; }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "the stations did not come up\n");
        return 1;
    }
    vtest::writeFile("dvcutter.ini", "[gui]\nfullscreen=false\n[zav]\nip=127.0.0.1\nport=" +
                                         std::to_string(cutterPort) + "\n");
    vtest::writeFile("rtsp.ini", "[rtsp]\nstream1=" + rtsp.url("intra") + "\n");

    applyCutterLook();
    CutterWindow window;
    RtspClient& client = window.rtspClient();
    ClipList& clips = window.clips();
    auto* rows = window.findChild<ClipListWidget*>("cliplist");
    // Connected and streaming, past the frame-rate measurement, so the points come back as sent.
    if (!pumpUntil([&] {
            return window.expertLink().state() == QAbstractSocket::ConnectedState &&
                   client.IsStreaming() && currentFrame > 40;
        })) {
        std::fprintf(stderr, "no stream or no expert station\n");
        return 1;
    }

    // After the row's own slot: the label has its text when this runs.
    Clock::time_point shownAt;
    QLabel* expectedLabel = nullptr;
    QString expectedText;
    QObject::connect(&clips, &ClipList::clipUpdated, &window, [&](int, const Clip&) {
        if (expectedLabel && expectedLabel->text() == expectedText && shownAt == Clock::time_point())
            shownAt = Clock::now();
    });

    std::vector<double> toServer;
    std::vector<double> toRow;
    size_t lineCount = calc.lines().size();
    for (int i = 0; i < points; ++i) {
        // The rows show clips 1 to 16: two points each, then a new recording.
        const int step = i % (2 * ClipListWidget::kRows);
        if (step == 0) {
            if (client.IsRecording()) {
                window.expertLink().sendRecStop();
                pumpUntil([&] { return !client.IsRecording(); });
            }
            window.on_btnStartRecording_clicked();
            if (!pumpUntil([&] { return client.IsRecording() && lastRecordedFrame > 2; })) {
                std::fprintf(stderr, "the recording did not start\n");
                return 1;
            }
        }
        const FrameCount before = currentFrame;
        pumpUntil([&] { return currentFrame > before + 2; });
        const int id = step / 2 + 1;
        expectedLabel =
            rows->row(id)->findChild<QLabel*>(step % 2 == 0 ? "label_IN" : "label_OUT");
        const FrameCount frame = currentFrame;
        expectedText = frameToTime(frame);
        shownAt = Clock::time_point();
        const char* code = step % 2 == 0 ? "XI" : "XO";

        const Clock::time_point pressed = Clock::now();
        QTest::keyClick(&window, Qt::Key_Space);
        Clock::time_point receivedAt;
        const bool done = pumpUntil(
            [&] {
                if (receivedAt == Clock::time_point()) {
                    const auto lines = calc.lines();
                    for (size_t l = lineCount; l < lines.size(); ++l) {
                        if (lines[l].first.rfind(code, 0) == 0)
                            receivedAt = lines[l].second;
                    }
                }
                return receivedAt != Clock::time_point() && shownAt != Clock::time_point();
            },
            10);
        lineCount = calc.lines().size();
        if (!done) {
            std::fprintf(stderr, "point %d (%s%02d at %llu) did not arrive or show\n", i, code, id,
                         static_cast<unsigned long long>(frame));
            continue;
        }
        toServer.push_back(ms(receivedAt - pressed));
        toRow.push_back(ms(shownAt - pressed));
    }
    if (client.IsRecording()) {
        window.expertLink().sendRecStop();
        pumpUntil([&] { return !client.IsRecording(); });
    }

    std::printf("Space to the point, through the expert station, %zu points, medians in ms\n",
                toServer.size());
    std::printf("  at the calculation server  %8.2f\n", median(toServer));
    std::printf("  on the clip's row          %8.2f\n", median(toRow));
    return 0;
}
