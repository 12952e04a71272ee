/*
 * Drives AboutWidget as a user would: it checks the text of the notices, the widget's place and
 * keyboard grab over its parent, and which keys ask it to close. Keys go to whatever
 * QWidget::keyboardGrabber() returns, so the parent is shown and the widget built before a key is
 * sent. A closing key leaves a request that isCloseRequested() reports, and waitForClose() returns
 * after the click on OK.
 */
#include "corvane/AboutWidget.h"

#include "corvane/tests/cutterWindowFixture.h"

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using corvanetest::WhileWaiting;

namespace {

TEST(AboutWidget, LegalNoticesNameTheLinkedLibrariesInAscii)
{
    const QString text = AboutWidget::legalText();
    ASSERT_FALSE(text.isEmpty());
    for (const QChar c : text) {
        ASSERT_TRUE(c.unicode() == '\n' || c.unicode() == '\t' ||
                    (c.unicode() >= 0x20 && c.unicode() < 0x7F))
            << "not plain ASCII: " << c.unicode();
    }
    // The pattern is a line feed, two blanks, the name and a blank. "\n  GLib " therefore matches
    // a name that begins an indented line, not one mentioned inside a sentence.
    for (const char* library : {"Qt 5", "FFmpeg", "GStreamer", "GLib", "xkbcommon"})
        EXPECT_TRUE(text.contains(QString("\n  %1 ").arg(library))) << library;
    // A copyright file of each, and a licence text they name.
    for (const char* file : {"/usr/share/doc/libqt5core5a/copyright",
                             "/usr/share/doc/libavcodec59/copyright",
                             "/usr/share/doc/libgstreamer1.0-0/copyright",
                             "/usr/share/doc/libglib2.0-0/copyright",
                             "Licence text /usr/share/common-licenses/LGPL-2.1"})
        EXPECT_TRUE(text.contains(file)) << file;
    // A program that is started, not linked, is not among them.
    EXPECT_FALSE(text.left(text.indexOf("Each library")).contains("VLC"));
}

TEST(AboutWidget, ShowsTheNoticesOverTheWindowUntilClosed)
{
    QWidget window;
    window.resize(500, 400);
    QFont font = window.font();
    font.setPixelSize(18);
    window.setFont(font);
    window.show();
    AboutWidget about(&window);
    EXPECT_EQ(about.geometry(), window.rect());
    EXPECT_EQ(QWidget::keyboardGrabber(), &about);
    EXPECT_EQ(about.findChild<QLabel*>("labelHeader")->text(), "Legal Notices");
    auto* browser = about.findChild<QTextBrowser*>("textBrowser");
    EXPECT_EQ(browser->toPlainText(), AboutWidget::legalText());
    EXPECT_EQ(QFontInfo(browser->font()).pixelSize(), 12);

    // Other keys are swallowed; OK closes.
    int ticks = 0;
    // The script has to be in place before waitForClose(), which blocks this thread. Its first run
    // sends the keys and returns false to be run again; the second finds no close request yet and
    // clicks OK.
    WhileWaiting script([&] {
        if (++ticks == 1) {
            for (Qt::Key key : {Qt::Key_A, Qt::Key_Space, Qt::Key_F8, Qt::Key_Delete})
                QTest::keyClick(QWidget::keyboardGrabber(), key);
            return false;
        }
        EXPECT_FALSE(about.isCloseRequested());
        QTest::mouseClick(about.findChild<QPushButton*>("buttonOk"), Qt::LeftButton);
        return true;
    });
    about.waitForClose();
    EXPECT_GE(ticks, 2);
}

TEST(AboutWidget, ClosingKeys)
{
    struct Row {
        const char* name;
        Qt::Key key;
        bool closes;
    };
    const Row rows[] = {
        {"N", Qt::Key_N, true},         {"Y", Qt::Key_Y, true},
        {"Escape", Qt::Key_Escape, true}, {"Return", Qt::Key_Return, true},
        {"Enter", Qt::Key_Enter, true}, {"Yes", Qt::Key_Yes, true},
        {"No", Qt::Key_No, true},       {"Q", Qt::Key_Q, false},
        {"Space", Qt::Key_Space, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh window and widget for each row, so that the close request of an earlier key
        // cannot make a later row pass.
        QWidget window;
        window.show();
        AboutWidget about(&window);
        corvanetest::pressKey(QWidget::keyboardGrabber(), row.key);
        EXPECT_EQ(about.isCloseRequested(), row.closes);
    }
}

} // namespace
