/*
 * Drives the time line from both sides: clips, position and length go in through a ClipList and
 * updateTimeLine, and the painted result comes back as one colour per pixel column. Mouse events
 * go straight to the widget, and the frames it emits are collected in goTo and selectOn. The
 * fixture's 101 pixel width makes columns and frames equal on a scale of 100, so expected values
 * can be read off directly. Drawn columns are compared whole, which also catches paint where there
 * should be none.
 */
#include "corvane/TimeLineWidget.h"

#include "corvane/ClipList.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QColor kBlock(0x50, 0x50, 0x50);
const QColor kSelectedBlock(0x50, 0x50, 0xC0);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);

// 101 pixels wide: on a scale of 100 frames, column x shows frame x.
class TimeLine : public testing::Test {
protected:
    TimeLine()
    {
        timeline.resize(101, 12);
        timeline.show();
        QObject::connect(&timeline, &TimeLineWidget::signalGoTo,
                         [this](FrameCount pos) { goTo.push_back(pos); });
        QObject::connect(&timeline, &TimeLineWidget::signalSelectOnPos,
                         [this](FrameCount pos) { selectOn.push_back(pos); });
    }

    // The colour of each column, or 1 where a column is not of one colour.
    std::vector<QRgb> columns()
    {
        const QImage shot = timeline.grab().toImage();
        std::vector<QRgb> result;
        for (int x = 0; x < shot.width(); ++x) {
            QRgb colour = shot.pixel(x, 0) & 0xFFFFFF;
            for (int y = 1; y < shot.height(); ++y) {
                // A column that has become 1 matches no colour the tests expect, so a block or bar
                // that does not fill the full height fails the comparison.
                if ((shot.pixel(x, y) & 0xFFFFFF) != colour)
                    colour = 1;
            }
            result.push_back(colour);
        }
        return result;
    }

    struct Span {
        int from;
        int to;
        QRgb colour;
    };
    static std::vector<QRgb> expect(const std::vector<Span>& spans, int width = 101)
    {
        std::vector<QRgb> result(static_cast<size_t>(width), kBlack & 0xFFFFFF);
        // Spans are painted in order and a later one covers an earlier one, which is how block()
        // lays its edge columns over its body.
        for (const Span& span : spans) {
            for (int x = span.from; x <= span.to; ++x)
                result[static_cast<size_t>(x)] = span.colour & 0xFFFFFF;
        }
        return result;
    }
    static std::vector<Span> join(std::vector<Span> a, const std::vector<Span>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // A block: its first column lighter, its last darker.
    static std::vector<Span> block(int from, int to, const QColor& colour)
    {
        // The order matters for a block one column wide: for block(10, 10, ...) all three spans
        // hit column 10, and the darker one, painted last, is expected.
        return {{from, to, colour.rgb()},
                {from, from, colour.lighter(130).rgb()},
                {to, to, colour.darker(130).rgb()}};
    }

    // x is passed on unchecked, so it may lie outside the widget, as a drag does. For a move,
    // button is NoButton and buttons holds what is still pressed. sendEvent delivers before it
    // returns, so goTo and selectOn can be checked straight after.
    void mouse(QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(x, 5), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&timeline, &event);
    }

    ClipList list;
    TimeLineWidget timeline;
    std::vector<FrameCount> goTo;
    std::vector<FrameCount> selectOn;
};

TEST_F(TimeLine, ClipsAreBlocksOnTheScaleOfTheRecording)
{
    struct ClipAt {
        int id;
        FrameCount in;
        FrameCount out;
    };
    struct Row {
        const char* name;
        std::vector<ClipAt> clips;
        int selected;
        FrameCount pos;
        FrameCount len;
        std::vector<Span> spans;
    };
    // A frame is expected in column frame * 100 / len: of 200 frames, frame 100 lands in column 50
    // and frame 200 in column 100. With len 0 the scale counts as one frame, so frame 1 lands in
    // the last column, 100.
    const Row rows[] = {
        {"a block per clip, the selected one in blue", {{1, 20, 40}, {2, 60, 80}}, 2, 90, 100,
         join(block(20, 40, kBlock), block(60, 80, kSelectedBlock))},
        {"a clip still open reaches the position", {{1, 30, 0}}, 0, 70, 100,
         block(30, 70, kBlock)},
        {"an out point before the in point is not drawn", {{1, 60, 40}}, 1, 90, 100, {}},
        {"half the frames on half the width", {{3, 100, 200}}, 0, 0, 200,
         block(50, 100, kBlock)},
        {"clips 17 to 20 are drawn too", {{20, 10, 10}}, 20, 50, 100,
         block(10, 10, kSelectedBlock)},
        {"nothing recorded: a scale of one frame", {{1, 1, 1}}, 0, 0, 0,
         block(100, 100, kBlock)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list.clearAll();
        for (const ClipAt& c : row.clips) {
            list.setTrimIn(c.id, c.in);
            list.setTrimOut(c.id, c.out);
        }
        list.setSelected(row.selected);
        // setFilePlaying is not called in this test, so positions such as 90 must leave no red bar
        // among the expected columns.
        timeline.updateTimeLine(list, row.pos, row.len);
        EXPECT_EQ(columns(), expect(row.spans));
    }
}

TEST_F(TimeLine, TheRedBarMarksThePositionOnlyWhileAFilePlays)
{
    struct Row {
        const char* name;
        bool playing;
        FrameCount pos;
        FrameCount len;
        bool bar;
    };
    const Row rows[] = {
        {"replay", true, 50, 100, true},
        {"live or recording", false, 50, 100, false},
        {"no position", true, 0, 100, false},
        {"nothing recorded", true, 50, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        timeline.setFilePlaying(row.playing);
        timeline.updateTimeLine(list, row.pos, row.len);
        // The bar takes the column of the position and one on either side: frame 50 of 100 gives
        // columns 49 to 51.
        EXPECT_EQ(columns(), expect(row.bar ? std::vector<Span>{{49, 51, kRed}}
                                            : std::vector<Span>{}));
    }
}

TEST_F(TimeLine, PressAndDragSeekAndADoubleClickSelects)
{
    timeline.updateTimeLine(list, 0, 100);
    mouse(QEvent::MouseButtonPress, 25, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, 40, Qt::NoButton, Qt::LeftButton);
    // A drag past either end holds at that end.
    mouse(QEvent::MouseMove, 250, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, -20, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, -20, Qt::LeftButton, Qt::NoButton);
    // Moves without the button, and other buttons, do nothing.
    mouse(QEvent::MouseMove, 60, Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, 60, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseButtonDblClick, 60, Qt::RightButton, Qt::RightButton);
    // One entry for the press and one for each of the three moves with the button held: 250 is
    // held to 100 and -20 to 0. The release adds none.
    EXPECT_EQ(goTo, (std::vector<FrameCount>{25, 40, 100, 0}));
    EXPECT_TRUE(selectOn.empty());

    goTo.clear();
    timeline.updateTimeLine(list, 0, 1000);
    mouse(QEvent::MouseButtonPress, 50, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 50, Qt::LeftButton, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, 33, Qt::LeftButton, Qt::LeftButton);
    // At 1000 frames a column stands for ten: the press at 50 seeks to 500 and the double click at
    // 33 selects at 330. The double click itself must not seek, or goTo would hold a second entry.
    EXPECT_EQ(goTo, std::vector<FrameCount>{500});
    EXPECT_EQ(selectOn, std::vector<FrameCount>{330});
}

TEST_F(TimeLine, NothingIsEmittedBeforeAPictureWasRecordedOrWithoutAScale)
{
    auto everyAction = [this] {
        mouse(QEvent::MouseButtonPress, 25, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, 40, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonDblClick, 25, Qt::LeftButton, Qt::LeftButton);
    };
    timeline.updateTimeLine(list, 0, 0);
    everyAction();
    // One column leaves no distance to spread frames over (width - 1 is 0), so a click cannot be
    // turned into a frame although 100 frames are recorded.
    timeline.resize(1, 12);
    timeline.updateTimeLine(list, 10, 100);
    everyAction();
    EXPECT_TRUE(goTo.empty());
    EXPECT_TRUE(selectOn.empty());
}

TEST_F(TimeLine, AResizeDrawsTheClipsAgainAtTheNewSize)
{
    // A paused replay brings no update: the bar keeps its picture through any resize itself.
    list.setTrimIn(1, 20);
    list.setTrimOut(1, 40);
    list.setSelected(1);
    // Clip 2 gets no out point, so it is drawn up to the position, 80. At 201 pixels the frames 60
    // to 80 become columns 120 to 160.
    list.setTrimIn(2, 60);
    timeline.updateTimeLine(list, 80, 100);
    struct Row {
        const char* name;
        int width;
        int height;
        std::vector<Span> expected;
    };
    const Row rows[] = {
        {"taller", 101, 20, join(block(20, 40, kSelectedBlock), block(60, 80, kBlock))},
        {"lower", 101, 6, join(block(20, 40, kSelectedBlock), block(60, 80, kBlock))},
        {"twice as wide", 201, 6, join(block(40, 80, kSelectedBlock), block(120, 160, kBlock))},
    };
    // The sizes follow on from one another, and updateTimeLine is not called in the loop: the
    // widget has to redraw from what it was given before.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        timeline.resize(row.width, row.height);
        QApplication::processEvents();
        EXPECT_EQ(columns(), expect(row.expected, row.width));
    }
}

} // namespace
