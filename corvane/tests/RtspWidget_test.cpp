/*
 * Puts pictures into the widget through OnFrame and reads back what it paints, pixel by pixel,
 * from a grab of the widget. Clicks are sent as mouse events and counted through the widget's two
 * signals. Each table row gets a fresh widget, so neither a picture nor a count carries over to
 * the next row.
 */
#include "corvane/RtspWidget.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(RtspWidget, PictureIsCentredOnBlackWithItsAspectKept)
{
    struct Row {
        const char* name;
        QSize widget;
        QSize picture;
        // Where the scaled picture lands.
        QRect shown;
    };
    // The scale is the smaller of the two side ratios: 40x20 in 100x100 gives min(2.5, 5) = 2.5,
    // so 100x50, and the 50 rows left over are split into 25 above and 25 below.
    const Row rows[] = {
        {"wider than the widget: bars above and below", {100, 100}, {40, 20}, {0, 25, 100, 50}},
        {"narrower than the widget: bars left and right", {200, 100}, {20, 20}, {50, 0, 100, 100}},
        {"the widget's own shape fills it", {160, 90}, {16, 9}, {0, 0, 160, 90}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RtspWidget widget;
        widget.resize(row.widget);
        QImage picture(row.picture, QImage::Format_RGB32);
        picture.fill(qRgb(220, 30, 40));
        widget.OnFrame(picture);

        const QImage shot = widget.grab().toImage();
        ASSERT_EQ(shot.size(), row.widget);
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb expected = row.shown.contains(x, y) ? qRgb(220, 30, 40) : qRgb(0, 0, 0);
                // The mask drops the alpha byte, so colours alone are compared. The assertion ends
                // the test at the first wrong pixel instead of reporting thousands.
                ASSERT_EQ(shot.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF) << x << "," << y;
            }
        }
    }
}

TEST(RtspWidget, BlackWithoutAPicture)
{
    RtspWidget widget;
    widget.resize(30, 20);
    const QImage shot = widget.grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(shot.pixel(15, 10) & 0xFFFFFF, 0u);
}

TEST(RtspWidget, LeftClickTogglesPauseAndRightClickAsksForLive)
{
    struct Row {
        const char* name;
        Qt::MouseButton button;
        int pauseToggles;
        int lives;
    };
    const Row rows[] = {
        {"left", Qt::LeftButton, 1, 0},
        {"right", Qt::RightButton, 0, 1},
        {"middle", Qt::MiddleButton, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RtspWidget widget;
        widget.resize(100, 80);
        widget.show();
        int pauseToggles = 0;
        int lives = 0;
        QObject::connect(&widget, &RtspWidget::signalPauseToggle, [&] { ++pauseToggles; });
        QObject::connect(&widget, &RtspWidget::signalLive, [&] { ++lives; });
        QTest::mouseClick(&widget, row.button);
        EXPECT_EQ(pauseToggles, row.pauseToggles);
        EXPECT_EQ(lives, row.lives);
    }
}

} // namespace
