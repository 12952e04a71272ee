// Times the picture path of the cutter: the library's frame callback (the deep copy) and the
// widget's slot (the scaled pixmap), with the queued hand-over between them as in the program.
// Prints the medians per picture size. Not a test: it asserts nothing.
//
//   corvane_bench [pictures per size]

#include "corvane/FrameCount.h"
#include "corvane/RtspClient.h"
#include "corvane/RtspWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    // The client writes its log in the working directory.
    QTemporaryDir directory;
    QDir::setCurrent(directory.path());

    RtspClient client;
    RtspWidget widget;
    // The video area of the main window on a 1920 x 1080 screen, roughly.
    widget.resize(1280, 720);
    widget.show();
    bool arrived = false;
    QElapsedTimer clock;
    std::vector<double> widgetMs;
    QObject::connect(&client, &RtspClient::signalFrameAvailable, &widget,
                     [&](const QImage& image) {
                         clock.restart();
                         widget.OnFrame(image);
                         widgetMs.push_back(clock.nsecsElapsed() / 1e6);
                         arrived = true;
                     },
                     Qt::QueuedConnection);

    const QSize sizes[] = {{720, 576}, {1280, 720}, {1920, 1080}};
    std::printf("picture path, %d pictures per size, widget %dx%d, medians in ms\n", pictures,
                widget.width(), widget.height());
    for (const QSize& size : sizes) {
        const int stride = size.width() * 4;
        std::vector<unsigned char> picture(static_cast<size_t>(stride) * size.height());
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<unsigned char>(i * 7 + i / 4096);
        std::vector<double> callbackMs;
        std::vector<double> totalMs;
        widgetMs.clear();
        // Ten pictures to warm up, then the timed ones.
        for (int n = -10; n < pictures; ++n) {
            const FrameCount frame = lastFrameNumber + 1;
            arrived = false;
            QElapsedTimer total;
            total.start();
            RtspClient::liveFrameCallback(&client, picture.data(), stride, size.width(),
                                          size.height(), RtspLib::SCAN_PROGRESSIVE,
                                          RtspLib::PIC_P, frame);
            const double callback = total.nsecsElapsed() / 1e6;
            while (!arrived)
                QCoreApplication::processEvents();
            if (n >= 0) {
                callbackMs.push_back(callback);
                totalMs.push_back(total.nsecsElapsed() / 1e6);
            }
        }
        widgetMs.erase(widgetMs.begin(), widgetMs.begin() + 10);
        std::printf("%4dx%-4d  callback %.3f  widget %.3f  total %.3f\n", size.width(),
                    size.height(), median(callbackMs), median(widgetMs), median(totalMs));
    }
    return 0;
}
