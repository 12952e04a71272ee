/*
 * Checks how clips look on screen, first in a single ClipListItem and then in a ClipListWidget
 * wired to a ClipList. Colours are measured by grabbing the window into an image and sampling a
 * row's name field, which must be empty because text would break its single colour. In the fixture
 * a change goes from the list through the wiring to the rows, while a click comes back as the
 * selected signal and is collected in clicks.
 */
#include "corvane/ClipListWidget.h"

#include "corvane/ClipList.h"
#include "corvane/ClipListItem.h"
#include "corvane/tests/corvaneTestSupport.h"
#include "corvane/tests/cutterWiring.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// qRgb() sets the alpha byte to 0xFF, so these values are masked with 0xFFFFFF before they are
// compared with a result of rowColour(), which carries no alpha.
const QRgb kPlain = qRgb(0x40, 0x40, 0x40);
const QRgb kSelected = qRgb(0x50, 0x50, 0xF0);
const QRgb kReview = qRgb(0x80, 0x00, 0x00);
const QRgb kReviewSelected = qRgb(0xF0, 0x00, 0x00);

QLabel* label(const QWidget& row, const char* name)
{
    return row.findChild<QLabel*>(name);
}

// The colour that fills the empty name field of the row, or 1 when the field is not of one
// colour. The field's left column is its border.
QRgb rowColour(const QImage& shot, const ClipListItem& row)
{
    // The label's geometry is relative to the row, while the picture shows the whole window, so
    // the field is moved by the row's position in that window. Without this, the lower rows of a
    // list would be measured at the place of the first.
    const QRect field = label(row, "label_NAME")
                            ->geometry()
                            .adjusted(1, 0, 0, 0)
                            .translated(row.mapTo(row.window(), QPoint(0, 0)));
    const QRgb colour = shot.pixel(field.topLeft()) & 0xFFFFFF;
    for (int y = field.top(); y <= field.bottom(); ++y) {
        for (int x = field.left(); x <= field.right(); ++x) {
            if ((shot.pixel(x, y) & 0xFFFFFF) != colour)
                return 1;
        }
    }
    return colour;
}

QRgb rowColour(ClipListItem& row)
{
    return rowColour(row.window()->grab().toImage(), row);
}

TEST(ClipListItem, RowColourFollowsReviewAndSelection)
{
    struct Row {
        const char* name;
        bool review;
        bool selected;
        QRgb colour;
    };
    const Row rows[] = {
        {"plain", false, false, kPlain},
        {"selected", false, true, kSelected},
        {"under review", true, false, kReview},
        {"under review and selected", true, true, kReviewSelected},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClipListItem item(nullptr, 3);
        item.resize(400, 43);
        Clip clip;
        clip.underReview = row.review;
        item.showClip(clip);
        // The item was built with number 3, so selecting 3 marks it and selecting 5 stands for a
        // selection elsewhere in the list.
        item.setSelected(row.selected ? 3 : 5);
        EXPECT_EQ(rowColour(item), row.colour & 0xFFFFFF);
        EXPECT_FALSE(label(item, "label_REVIEW")->isVisible());
    }
}

TEST(ClipListItem, ShowsTheClipsNameAndTimes)
{
    corvanetest::FrameCounterGuard counters;
    currentFps = 25;
    ClipListItem item(nullptr, 7);
    EXPECT_EQ(label(item, "label_ID")->text(), "7");
    EXPECT_TRUE(label(item, "label_NAME")->text().isEmpty());
    Clip clip;
    clip.elementName = "3Lz+3T";
    // Frames count from 1: frame 26 at 25 frames per second is (26 - 1) / 25 = 1 second, shown as
    // "00:01.00". The out point stays 0, which means not set and shows as an empty label.
    clip.trimIn = 26;
    item.showClip(clip);
    EXPECT_EQ(label(item, "label_NAME")->text(), "3Lz+3T");
    EXPECT_EQ(label(item, "label_IN")->text(), "00:01.00");
    EXPECT_TRUE(label(item, "label_OUT")->text().isEmpty());
}

TEST(ClipListItem, TimesAreSeventyPercentOfTheApplicationFont)
{
    const QFont saved = QApplication::font();
    QFont font = saved;
    // Seventy percent of 19 is 13.3, which becomes 13 pixels. The application font is shared by
    // the whole process, so it is put back at the end.
    font.setPixelSize(19);
    QApplication::setFont(font);
    {
        ClipListItem item(nullptr, 1);
        item.resize(300, 40);
        item.show();
        ASSERT_TRUE(corvanetest::pumpUntil([&] { return item.isVisible(); }));
        EXPECT_EQ(label(item, "label_ID")->font().pixelSize(), 19);
        EXPECT_EQ(label(item, "label_IN")->font().pixelSize(), 13);
        EXPECT_EQ(label(item, "label_OUT")->font().pixelSize(), 13);
    }
    QApplication::setFont(saved);
}

class ClipListDisplay : public testing::Test {
protected:
    ClipListDisplay()
    {
        display.resize(400, 573);
        display.show();
        QObject::connect(&display, &ClipListWidget::selected,
                         [this](int id) { clicks.push_back(id); });
        corvanetest::wireListToDisplay(list, display);
    }

    // The colour of each row, 1 to 16.
    std::vector<QRgb> colours()
    {
        // One picture serves all the rows, so their colours belong to the same moment.
        const QImage shot = display.grab().toImage();
        std::vector<QRgb> result;
        for (int id = 1; id <= ClipListWidget::kRows; ++id)
            result.push_back(rowColour(shot, *display.row(id)));
        return result;
    }

    // The expected colours with clip id at index id - 1, so 3 changes result[2]. An id of 0 leaves
    // all the rows plain.
    static std::vector<QRgb> allPlainBut(int id, QRgb colour)
    {
        std::vector<QRgb> result(ClipListWidget::kRows, kPlain & 0xFFFFFF);
        if (id >= 1)
            result[static_cast<size_t>(id - 1)] = colour & 0xFFFFFF;
        return result;
    }

    ClipList list;
    ClipListWidget display;
    std::vector<int> clicks;
};

TEST_F(ClipListDisplay, ClickingARowSelectsItAlone)
{
    EXPECT_EQ(display.objectName(), "ClipListWidget");
    ASSERT_EQ(display.row(17), nullptr);
    // Row 5 is selected first, so the click on row 3 must also take the mark off row 5. The call
    // adds nothing to clicks, which later holds the 3 alone.
    display.setSelected(5);
    QTest::mouseClick(label(*display.row(3), "label_NAME"), Qt::LeftButton);
    EXPECT_EQ(clicks, std::vector<int>{3});
    EXPECT_EQ(colours(), allPlainBut(3, kSelected));

    QTest::mouseClick(display.row(9), Qt::RightButton);
    EXPECT_EQ(clicks, std::vector<int>{3});

    display.setSelected(0);
    EXPECT_EQ(colours(), allPlainBut(0, kPlain));
}

TEST_F(ClipListDisplay, RowsFollowTheClipListAndClipsBeyondSixteenHaveNone)
{
    list.setUnderReview(4, true);
    EXPECT_EQ(colours(), allPlainBut(4, kReview));
    list.setElementName(2, "Axel");
    EXPECT_EQ(label(*display.row(2), "label_NAME")->text(), "Axel");

    // The list has more clips than the display has rows. Comparing whole pictures shows that
    // changes to clips 17 and 20 alter no pixel, not just no row colour.
    const QImage before = display.grab().toImage();
    list.setUnderReview(17, true);
    list.setTrimIn(17, 100);
    list.setElementName(20, "Lutz");
    EXPECT_EQ(display.grab().toImage(), before);

    // A whole-list update reaches every row.
    list.clearAll();
    EXPECT_EQ(colours(), allPlainBut(0, kPlain));
    EXPECT_TRUE(label(*display.row(2), "label_NAME")->text().isEmpty());
}

} // namespace
