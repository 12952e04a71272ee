/*
 * Checks the yes/no question laid over a window: which keys and buttons answer it, what it keeps
 * from the window behind, and how it looks. A test builds a Behind window and a QuestionWidget on
 * it, then either reads result() after a key or calls waitForAnswer(). That call blocks, so the
 * input that ends it comes from a WhileWaiting script set up beforehand.
 */
#include "corvane/QuestionWidget.h"

#include "corvane/tests/corvaneTestSupport.h"
#include "corvane/tests/cutterWindowFixture.h"

#include <QFontInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using corvanetest::WhileWaiting;

namespace {

// A window that counts what reaches it.
class Behind : public QWidget {
public:
    Behind()
    {
        // The question takes over this size, and the blue of 200 is what the colour test expects
        // to see through the layer.
        resize(400, 300);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0, 0, 200));
        setPalette(p);
        show();
    }
    int keys = 0;
    int presses = 0;
    int wheels = 0;

protected:
    // Qt passes key, mouse and wheel events that a child ignores on to its parent, so a count
    // above zero means the question let one through.
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
};

TEST(QuestionWidget, KeysAnswerYesOrNoAndOthersDoNothing)
{
    struct Row {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // 1 is yes, 0 is no, and -1 means the question is still unanswered after the key.
        int answer;
    };
    const Row rows[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 1},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"y", Qt::Key_Y, Qt::NoModifier, 1},
        {"Y", Qt::Key_Y, Qt::ShiftModifier, 1},
        {"the Yes key", Qt::Key_Yes, Qt::NoModifier, 1},
        {"n", Qt::Key_N, Qt::NoModifier, 0},
        {"N", Qt::Key_N, Qt::ShiftModifier, 0},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 0},
        {"the No key", Qt::Key_No, Qt::NoModifier, 0},
        {"Space", Qt::Key_Space, Qt::NoModifier, -1},
        {"Q", Qt::Key_Q, Qt::NoModifier, -1},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Behind window;
        QuestionWidget question(&window, "Do you want to quit the Program?", "Quit!", "Cancel",
                                QColor(0x60, 0, 0));
        // The question holds the keyboard: keys from the window system reach it.
        ASSERT_EQ(QWidget::keyboardGrabber(), &question);
        corvanetest::pressKey(QWidget::keyboardGrabber(), row.key, row.modifiers);
        EXPECT_EQ(question.result(), row.answer);
        EXPECT_EQ(window.keys, 0);
    }
}

TEST(QuestionWidget, WaitsForTheButtonsAndKeepsTheWindowBehindOutOfReach)
{
    struct Row {
        const char* button;
        int answer;
    };
    for (const Row& row : {Row{"button_yes", 1}, Row{"button_no", 0}}) {
        SCOPED_TRACE(row.button);
        Behind window;
        QuestionWidget question(&window, "Do you want to delete this Clip?", "Delete!", "Cancel",
                                Qt::black);
        EXPECT_EQ(question.geometry(), window.rect());
        EXPECT_EQ(question.findChild<QLabel*>("label")->text(), "Do you want to delete this Clip?");
        EXPECT_EQ(question.findChild<QPushButton*>("button_yes")->text(), "Delete!");
        EXPECT_EQ(question.findChild<QPushButton*>("button_no")->text(), "Cancel");

        // While it waits: a press beside the buttons, the wheel and a key go nowhere; then the
        // button answers.
        int ticks = 0;
        // The script has to exist before waitForAnswer() is entered, since nothing after that call
        // runs until an answer is given. Returning false asks for another turn.
        WhileWaiting script([&] {
            ++ticks;
            // The stray input and the answering click fall in separate turns. If the press, the
            // wheel or the key A had answered the question, the wait would have ended early and
            // ticks would stay at 1.
            if (ticks == 1) {
                QTest::mouseClick(&question, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
                QWheelEvent wheel(QPointF(5, 5), question.mapToGlobal(QPoint(5, 5)), QPoint(),
                                  QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(&question, &wheel);
                QTest::keyClick(QWidget::keyboardGrabber(), Qt::Key_A);
                return false;
            }
            QTest::mouseClick(question.findChild<QPushButton*>(row.button), Qt::LeftButton);
            return true;
        });
        EXPECT_EQ(question.waitForAnswer(), row.answer);
        EXPECT_GE(ticks, 2);
        EXPECT_EQ(window.presses, 0);
        EXPECT_EQ(window.wheels, 0);
        EXPECT_EQ(window.keys, 0);
    }
}

TEST(QuestionWidget, CoversTheWindowWithItsColourAndKeepsItsSizeWhenTheWindowGrows)
{
    Behind window;
    QuestionWidget question(&window, "Do you want to stop Recording?", "Stop!", "Cancel",
                            QColor(200, 0, 0));
    // Four fifths of the layer over the window's blue.
    const QRgb pixel = window.grab().toImage().pixel(2, 2);
    // Red is 0.8 * 200 = 160 from the layer, and blue is 0.2 * 200 = 40 from the window. The
    // margin of 3 absorbs rounding in the blending.
    EXPECT_NEAR(qRed(pixel), 160, 3);
    EXPECT_NEAR(qGreen(pixel), 0, 3);
    EXPECT_NEAR(qBlue(pixel), 40, 3);

    // QFontInfo gives the size actually in use, whereas QFont::pixelSize() is -1 for a font set in
    // points.
    const int base = QFontInfo(question.font()).pixelSize();
    EXPECT_EQ(QFontInfo(question.findChild<QPushButton*>("button_yes")->font()).pixelSize(),
              2 * base);
    const QFont labelFont = question.findChild<QLabel*>("label")->font();
    EXPECT_EQ(QFontInfo(labelFont).pixelSize(), 2 * base);
    EXPECT_TRUE(labelFont.italic());

    // The question is a child widget and would not follow its parent by itself; pumping events
    // first gives any handler reacting to the resize its chance to run before the size is checked.
    window.resize(600, 500);
    corvanetest::pump();
    EXPECT_EQ(question.size(), QSize(400, 300));
}

TEST(QuestionWidget, AnAnswerGivenBeforeTheWaitIsForgotten)
{
    Behind window;
    QuestionWidget question(&window, "Q", "Y", "N", Qt::black);
    // This leaves a yes in result(). The wait below must start afresh and return the no given
    // during it; a kept answer would make it return 1.
    QTest::keyClick(&question, Qt::Key_Y);
    ASSERT_EQ(question.result(), 1);
    WhileWaiting no([&] {
        QTest::keyClick(&question, Qt::Key_N);
        return true;
    });
    EXPECT_EQ(question.waitForAnswer(), 0);
}

} // namespace
