// A picture of the whole window after a recording with two clips, clip 2 selected and replaying,
// and an expert station connected: checked by regions of colour, never by glyphs. A failing check
// keeps the picture beside the test program.

#include "corvane/CutterWindow.h"

#include "corvane/ClipListItem.h"
#include "corvane/ClipListWidget.h"
#include "corvane/DroppedFrameWidget.h"
#include "corvane/tests/cutterWindowFixture.h"
#include "corvane/tests/expertPeer.h"
#include "tests/support/programFolder.h"

#include <QImage>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using corvanetest::CutterWindowTest;
using corvanetest::ExpertPeer;
using corvanetest::pumpUntil;

namespace {

const char kGreenLamp[] = "background-color: rgb(0, 255, 0);";

QRgb rgb(const QImage& shot, QPoint at)
{
    return shot.pixel(at) & 0xFFFFFF;
}

QRgb rgb(const QColor& colour)
{
    return colour.rgb() & 0xFFFFFF;
}

// The pixels of every other row and column of `area` that are not black.
int litPixels(const QImage& shot, const QRect& area)
{
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2)
            lit += rgb(shot, QPoint(x, y)) != 0;
    }
    return lit;
}

// The test pattern is a ball on black: a few hundredths of the area are lit.
bool showsPicture(const QImage& shot, const QRect& area)
{
    return litPixels(shot, area) > area.width() * area.height() / 4 / 50;
}

class CutterWindowScreenshot : public CutterWindowTest {
protected:
    void TearDown() override
    {
        if (!HasFailure() || shot.isNull())
            return;
        const std::string file = vtest::programFolder() + "/corvane-window-failed.png";
        shot.save(QString::fromStdString(file));
        std::printf("the window's picture is kept in %s\n", file.c_str());
    }

    // Where `local` of the widget `name` lies in the window.
    QPoint at(const char* name, QPoint local) { return child(name)->mapTo(window.get(), local); }
    QPoint middleOf(const char* name) { return at(name, child(name)->rect().center()); }

    QImage shot;
};

TEST_F(CutterWindowScreenshot, RecordingWithTwoClipsAndAnExpertStation)
{
    ExpertPeer expert;
    writeCutterSettings(expert.port());
    writeStreamSettings();
    startWindow();
    ASSERT_TRUE(expert.waitForCutter());
    expert.setEcho(ExpertPeer::Echo::Framed);
    ASSERT_TRUE(recordFrames(5));
    for (int cut = 0; cut < 4; ++cut) {
        ASSERT_TRUE(waitForFrames(lastRecordedFrame + 8));
        const FrameCount before = clips().clip(cut / 2 + 1).trimOut;
        key(Qt::Key_Space);
        // Each point takes effect when the station has sent it back.
        ASSERT_TRUE(pumpUntil([&] {
            const Clip& clip = clips().clip(cut / 2 + 1);
            return cut % 2 ? clip.trimOut != before : clip.trimIn != 0;
        }));
    }
    ASSERT_TRUE(waitForFrames(lastRecordedFrame + 8));
    ASSERT_TRUE(stopRecording());
    QTest::mouseClick(child<ClipListWidget>("cliplist")->row(2), Qt::LeftButton);
    ASSERT_EQ(clips().selected(), 2);
    ASSERT_TRUE(pumpUntil([&] {
        return rtsp().IsPlaying() && currentFrame >= clips().clip(2).trimIn &&
               currentFrame <= clips().clip(2).trimOut;
    }));
    ASSERT_TRUE(pumpUntil([&] { return child("infoConnection")->styleSheet() == kGreenLamp; }));
    const auto videoShowsPicture = [&] {
        QWidget* video = child("rtsp");
        return showsPicture(video->grab().toImage(), video->rect());
    };
    // The video area takes the pictures the client offers when the window gets to them.
    ASSERT_TRUE(pumpUntil(videoShowsPicture)) << "a picture in the video area";
    // Paused, the picture and the position hold still for the grab.
    key(Qt::Key_Space);
    window->timeLineUpdated();
    corvanetest::pump();
    // A picture still on its way when the replay paused may take the place of the one shown.
    EXPECT_TRUE(pumpUntil(videoShowsPicture)) << "a picture in the video area, paused at " << currentFrame.load() << " in "
        << clips().clip(2).trimIn << ".." << clips().clip(2).trimOut;
    shot = window->grab().toImage();

    // The window's own background, in a corner no widget covers.
    EXPECT_EQ(rgb(shot, QPoint(1, 1)), rgb(QColor(0x20, 0x20, 0x20)));
    EXPECT_EQ(rgb(shot, middleOf("infoConnection")), rgb(QColor(0, 255, 0)));
    const auto* indicator = child<DroppedFrameWidget>("widgetDroppedFrame");
    EXPECT_TRUE(indicator->isStreamConnected());
    EXPECT_EQ(rgb(shot, at("widgetDroppedFrame", QPoint(1, 1))), rgb(indicator->colour()));

    // The replay page: its buttons in their enabled colours.
    EXPECT_EQ(child<QStackedWidget>("stackedButtons")->currentIndex(), 2);
    EXPECT_EQ(rgb(shot, at("btnPlay", QPoint(2, 2))), rgb(QColor(128, 128, 240)));
    EXPECT_EQ(rgb(shot, at("btnInsElem", QPoint(2, 2))), rgb(QColor(128, 240, 128)));
    EXPECT_EQ(rgb(shot, at("btnDelElem", QPoint(2, 2))), rgb(QColor(240, 128, 128)));

    // The time line: both clips at the columns of their points, clip 2 as the selected one,
    // black before the first.
    QWidget* timeline = child("timeline");
    const double columns = timeline->width() - 1;
    const double length = static_cast<double>(lastRecordedFrame.load());
    const auto column = [&](FrameCount f) {
        return static_cast<int>(std::trunc(static_cast<double>(f) * columns / length));
    };
    const int bar = column(currentFrame);
    const int y = timeline->height() / 2;
    struct Block {
        int id;
        QColor colour;
    };
    for (const Block& block : {Block{1, QColor(0x50, 0x50, 0x50)}, Block{2, QColor(0x50, 0x50, 0xC0)}}) {
        SCOPED_TRACE(block.id);
        const int x1 = column(clips().clip(block.id).trimIn);
        const int x2 = column(clips().clip(block.id).trimOut);
        ASSERT_GE(x2 - x1, 6);
        int checked = 0;
        for (int x = x1 + 2; x <= x2 - 2; ++x) {
            // The position bar is three columns wide.
            if (std::abs(x - bar) <= 1)
                continue;
            EXPECT_EQ(rgb(shot, at("timeline", QPoint(x, y))), rgb(block.colour)) << x;
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
    const int before = column(clips().clip(1).trimIn) - 2;
    ASSERT_GE(before, 0);
    EXPECT_EQ(rgb(shot, at("timeline", QPoint(before, y))), 0u);

    // The video shows the recording's picture, not black.
    const QRect video(at("rtsp", QPoint(0, 0)), child("rtsp")->size());
    EXPECT_TRUE(showsPicture(shot, video)) << litPixels(shot, video) << " pixels lit";
}

} // namespace
