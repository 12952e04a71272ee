/*
 * Drives one widget through a fixed run of stream events and clicks. After a step it grabs the
 * widget's picture and compares the background colour, the counter and whether digits are drawn.
 * The rows share the widget, so the count and the connection state carry over from one to the
 * next, and the order of the rows is part of the test.
 */
#include "corvane/DroppedFrameWidget.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

// The field's colour at its corner, where no digit reaches.
QRgb fill(const QImage& shot)
{
    // Masks the alpha byte away so that the comparison is on red, green and blue alone.
    return shot.pixel(1, 1) & 0xFFFFFF;
}

bool showsDigits(const QImage& shot)
{
    // One pure white pixel is enough. This works because none of the colours expected of the field
    // is white.
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if ((shot.pixel(x, y) & 0xFFFFFF) == (kWhite & 0xFFFFFF))
                return true;
        }
    }
    return false;
}

TEST(DroppedFrameWidget, ColourAndCountFollowTheStreamAndTheOperator)
{
    DroppedFrameWidget widget;
    widget.resize(60, 30);
    widget.show();
    const auto drops = [&widget](int n) {
        for (int i = 0; i < n; ++i)
            widget.onDroppedFrame();
    };

    struct Step {
        const char* name;
        std::function<void()> act;
        QColor colour;
        int count;
    };
    // Unconnected is red whatever the count. Connected is green at 0, dark cyan from 1 to 9 and
    // blue from 10. The drops add up across rows: 1, then 1 + 8 = 9, then 10, then 12.
    const std::vector<Step> steps = {
        {"before any stream", [] {}, Qt::red, 0},
        {"12 drops before the connection", [&] { drops(12); }, Qt::red, 12},
        {"a connection clears the count", [&] { widget.onConnected(); }, Qt::green, 0},
        {"one drop", [&] { drops(1); }, Qt::darkCyan, 1},
        {"nine drops", [&] { drops(8); }, Qt::darkCyan, 9},
        {"ten drops", [&] { drops(1); }, Qt::blue, 10},
        {"twelve drops", [&] { drops(2); }, Qt::blue, 12},
        {"a refused start keeps the count", [&] { widget.onDisconnected(); }, Qt::red, 12},
        {"a click clears it", [&] { QTest::mouseClick(&widget, Qt::LeftButton); }, Qt::red, 0},
        {"connected again, with drops", [&] { widget.onConnected(); drops(3); }, Qt::darkCyan, 3},
        {"a right click clears it too", [&] { QTest::mouseClick(&widget, Qt::RightButton); },
         Qt::green, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const QImage shot = widget.grab().toImage();
        EXPECT_EQ(fill(shot), step.colour.rgb() & 0xFFFFFF);
        EXPECT_EQ(widget.dropped(), step.count);
        // A count of 0 must leave the field without a digit, not show "0".
        EXPECT_EQ(showsDigits(shot), step.count != 0);
    }
}

} // namespace
