#include "corvane/FrameCount.h"

#include <QMetaType>

#include <climits>
#include <cmath>

std::atomic<FrameCount> currentFrame{0};
std::atomic<FrameCount> lastRecordedFrame{0};
std::atomic<double> currentFps{30.0};
std::atomic<FrameCount> lastFrameNumber{kInvalidFrame};

QString frameToTime(FrameCount frame)
{
    if (frame == 0)
        return QString();
    const double rate = currentFps.load();
    const double fps = rate > 0 ? rate : 30;
    const double ms = static_cast<double>(frame - 1) / fps * 1000;
    // Truncated to whole milliseconds; a frame beyond 24 days stops at the largest time
    // instead of overflowing.
    const int t = ms < static_cast<double>(INT_MAX) ? static_cast<int>(ms) : INT_MAX;
    const int minutes = t / 60000;
    const int seconds = t / 1000 - minutes * 60;
    const int hundredths = (t % 1000) / 10;
    const QChar zero('0');
    return QString("%1:%2.%3")
        .arg(minutes, 2, 10, zero)
        .arg(seconds, 2, 10, zero)
        .arg(hundredths, 2, 10, zero);
}

FrameCount rescaleFrame(qint64 frame, double expertFps)
{
    if (frame <= 0)
        return 0;
    const double rate = currentFps.load();
    const double to = rate > 0 ? rate : 30;
    const double from = expertFps > 0 ? expertFps : 30;
    if (to == from)
        return static_cast<FrameCount>(frame);
    const double scaled = std::trunc(static_cast<double>(frame) * to / from);
    // 2^64: an infinite rate, or one so small that no frame number holds the result.
    if (!(scaled >= 0 && scaled < 18446744073709551616.0))
        return 0;
    return static_cast<FrameCount>(scaled);
}

void registerFrameCount()
{
    qRegisterMetaType<FrameCount>("FrameCount");
}
