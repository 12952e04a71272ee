// The main window's start: its widget tree, title, first recording name, settings, command log,
// fonts and the link to an expert station that is not there.

#include "corvane/CutterWindow.h"

#include "corvane/ClipListWidget.h"
#include "corvane/DroppedFrameWidget.h"
#include "corvane/RtspWidget.h"
#include "corvane/TimeLineWidget.h"
#include "corvane/tests/cutterWindowFixture.h"
#include "corvane/tests/expertPeer.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/namedPipe.h"
#include "tests/support/tempDir.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unistd.h>

using corvanetest::CutterWindowTest;
using corvanetest::pumpUntil;

namespace {

// The tests compare this with the lamp's whole style sheet as text, so another spacing in the
// window's own string fails them though the colour is the same.
const char kDarkRed[] = "background-color: rgb(128, 0, 0);";

// Adds nothing to the fixture but a suite name of its own. Both unnamed namespaces below are one
// within this source file, so the later tests see this class and the dark red string too.
class CutterWindowStart : public CutterWindowTest {};

TEST_F(CutterWindowStart, BuildsItsTreeAndNamesTheFirstRecording)
{
    // Only the expert station's port and a normal window: the rest are defaults.
    const quint16 port = vtest::unusedPort();
    // Must be written before startWindow(), which is when the settings are read. A port nobody
    // listens on makes the link fail, which the end of this test depends on.
    ASSERT_TRUE(vtest::writeFile("dvcutter.ini", "[gui]\nfullscreen=false\n[zav]\nport=" +
                                                     std::to_string(port) + "\n"));
    int attempts = 0;
    startWindow();
    // The window exists only after startWindow(), so attempts made during the start may go
    // uncounted; the count is set back to zero below before it is used.
    QObject::connect(&window->expertLink(), &QAbstractSocket::stateChanged,
                     [&](QAbstractSocket::SocketState state) {
                         // The comparison adds 1 on entering ConnectingState and 0 for any other
                         // state, so one attempt counts once however many states it passes
                         // through.
                         attempts += state == QAbstractSocket::ConnectingState;
                     });

    struct Node {
        const char* name;
        const char* className;
        // A null caption is not checked, while an empty one is: btnPause may show any text, but
        // infoConnection must show none.
        const char* caption;
    };
    const Node nodes[] = {
        {"centralWidget", "QWidget", nullptr},
        {"cliplist", "ClipListWidget", nullptr},
        {"btnStartRecording", "QPushButton", "START\nRECORDING"},
        {"btnStopRecording", "QPushButton", "STOP\nRECORDING"},
        {"labelTitle", "QLabel", "LIVE"},
        {"labelEvent", "QLabel", "Event\nSegment"},
        {"labelParticipant", "QLabel", "Competitor 01"},
        {"btnReconnect", "QPushButton", "RECONNECT"},
        {"btnExit", "QPushButton", "QUIT"},
        {"rtsp", "RtspWidget", nullptr},
        {"buttonWidget", "QWidget", nullptr},
        {"stackedButtons", "QStackedWidget", nullptr},
        {"page_empty", "QWidget", nullptr},
        {"page_record", "QWidget", nullptr},
        {"btnTrim", "QPushButton", "START/STOP"},
        {"btnUndo", "QPushButton", "UNDO"},
        {"page_replay", "QWidget", nullptr},
        {"btnInsElem", "QPushButton", "INS\nELEM"},
        {"btnSplitElem", "QPushButton", "SPLIT\nELEM"},
        {"btnDelElem", "QPushButton", "DEL\nELEM"},
        {"btnTrimIn", "QPushButton", "TRIM\nIN"},
        {"btnTrimOut", "QPushButton", "TRIM\nOUT"},
        {"btnUndo_2", "QPushButton", "UNDO"},
        {"btnPause", "QPushButton", nullptr},
        {"btnRev", "QPushButton", "REV"},
        {"btnSlowRev", "QPushButton", "SLOW\nREV"},
        {"btnSlow", "QPushButton", "SLOW"},
        {"btnPlay", "QPushButton", "PLAY"},
        {"btnLive", "QPushButton", "LIVE"},
        {"labelDebug", "QLabel", "Debug"},
        {"timeline", "TimeLineWidget", nullptr},
        {"widgetDroppedFrame", "DroppedFrameWidget", nullptr},
        {"labelStatus", "QLabel", nullptr},
        {"textAbout", "QTextBrowser", nullptr},
        {"labelConnection", "QLabel", nullptr},
        {"infoConnection", "QLabel", ""},
    };
    for (const Node& node : nodes) {
        SCOPED_TRACE(node.name);
        QWidget* widget = child(node.name);
        // Ends the test at a missing widget, since the lines below dereference the pointer; the
        // trace names the row.
        ASSERT_NE(widget, nullptr);
        // The meta-object gives the class the widget was really made as. A plain QWidget standing
        // in for TimeLineWidget would be found by its name and fail here.
        EXPECT_STREQ(widget->metaObject()->className(), node.className);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // A focused QPushButton takes the space bar as a click. Without focus on any button in
            // the table, Space and the letter keys remain the window's commands.
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
            if (node.caption) {
                EXPECT_EQ(button->text().toStdString(), node.caption);
            }
        }
        if (auto* label = qobject_cast<QLabel*>(widget); label && node.caption) {
            EXPECT_EQ(label->text().toStdString(), node.caption);
        }
    }
    // Layouts are not widgets, so child() cannot look them up. Searching for the base class
    // QLayout accepts a horizontal or a vertical one under the name.
    for (const char* layout : {"verticalLayout", "hl_body", "vl_video", "hl_title",
                               "verticalLayout_3", "verticalLayout_2", "horizontalLayout",
                               "horizontalLayout_2", "hl_status"})
        EXPECT_NE(window->findChild<QLayout*>(layout), nullptr) << layout;

    EXPECT_EQ(window->windowTitle(), "Corvane 3.9.02");
    const QString about = child<QTextBrowser>("textAbout")->toPlainText();
    EXPECT_EQ(about.trimmed(), "Corvane 3.9.02 [click here for about]");
    // The plain text drops the link's target, so the HTML is needed to see that the text leads
    // anywhere.
    EXPECT_TRUE(child<QTextBrowser>("textAbout")->toHtml().contains("href=\"about\""));
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->size(), QSize(1366, 768));
    EXPECT_EQ(window->focusPolicy(), Qt::StrongFocus);
    // With the keyboard grabbed, key events reach the window whichever of its widgets would have
    // had them.
    EXPECT_EQ(QWidget::keyboardGrabber(), window.get());
    EXPECT_EQ(child<QStackedWidget>("stackedButtons")->currentIndex(), 0);
    EXPECT_TRUE(child("labelDebug")->isHidden());
    EXPECT_TRUE(child("btnStartRecording")->isEnabled());
    EXPECT_FALSE(child("btnStopRecording")->isEnabled());

    // Participant 1 of a competition not announced yet, with its folders.
    EXPECT_EQ(clips().metaDataPath(), "./Event/Segment/01 Competitor 01.csv");
    EXPECT_TRUE(QDir("Event/Segment").exists());

    // The expert station is not there: the lamp turns dark red, and the link tries again five
    // seconds after each failure.
    ASSERT_TRUE(pumpUntil([&] { return child("infoConnection")->styleSheet() == kDarkRed; }));
    // The lamp has just shown a failure, so an attempt counted from zero here is a retry and not
    // the first connection still under way.
    attempts = 0;
    ASSERT_TRUE(pumpUntil([&] { return attempts >= 1; }));
    // A retry under way leaves the lamp dark red; it does not count as a connection.
    EXPECT_EQ(child("infoConnection")->styleSheet(), kDarkRed);
    EXPECT_NE(window->expertLink().state(), QAbstractSocket::ConnectedState);
}

TEST_F(CutterWindowStart, FullScreenUnlessTheSettingsSayOtherwise)
{
    // There is no [gui] section at all, so the window has to fall back on its default for
    // fullscreen.
    ASSERT_TRUE(vtest::writeFile("dvcutter.ini", "[zav]\nport=" + std::to_string(vtest::unusedPort())));
    startWindow();
    EXPECT_TRUE(window->isFullScreen());
}

TEST_F(CutterWindowStart, CommandLogHasABannerPerStartAndTheLevelsItKeeps)
{
    writeCutterSettings(vtest::unusedPort());
    // Two runs write to the same day's file. The window is destroyed at the end of each pass, so
    // the second start has to append to what the first one left, and both are closed before the
    // log is read.
    for (int start = 1; start <= 2; ++start) {
        startWindow();
        window->onLogMessage(0, "client information");
        window->onLogMessage(3, "client error");
        window->onConnectionMessage(0, "link state");
        window->onConnectionMessage(1, "Sending XS");
        window->onConnectionMessage(2, "Received: XS");
        window.reset();
    }
    const QDate today = QDate::currentDate();
    const QString name = QString("Corvane_cmd_%1.log").arg(today.toString("yyyyMMdd"));
    const std::string log = vtest::readFile(name.toStdString());
    ASSERT_FALSE(log.empty()) << name.toStdString();

    // Matches 41 dashes on a line of their own, then START with date and time. The three captures
    // are year, month and day, compared below with today's date.
    const QRegularExpression banner(
        "\r\n-{41}\r\nSTART (\\d{4})-(\\d\\d)-(\\d\\d) \\d\\d:\\d\\d:\\d\\d\r\n");
    auto matches = banner.globalMatch(QString::fromLatin1(log.c_str()));
    int banners = 0;
    while (matches.hasNext()) {
        const auto match = matches.next();
        EXPECT_EQ(match.captured(1).toInt(), today.year());
        EXPECT_EQ(match.captured(2).toInt(), today.month());
        EXPECT_EQ(match.captured(3).toInt(), today.day());
        ++banners;
    }
    // A start that emptied the file would leave one banner, and one that skipped the banner of an
    // existing file would too.
    EXPECT_EQ(banners, 2);
    // Searching backwards from position 0 can match only at position 0, so this is a "starts with"
    // test; a match anywhere later gives npos.
    EXPECT_EQ(log.rfind("\r\n---", 0), 0u) << "the file begins with the first banner";

    // Every message of the RTSP client; the link's from level 1 up.
    const QString text = QString::fromLatin1(log.c_str());
    for (const char* line : {" 0: client information\r\n", " 3: client error\r\n",
                             " 1: Sending XS\r\n", " 2: Received: XS\r\n"}) {
        // The leading line feed ties the time, with its milliseconds, to the start of a line. The
        // message is escaped so that nothing in it is read as a pattern.
        const QRegularExpression form(QString("\\n\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ") +
                                      QRegularExpression::escape(line));
        // Two is one entry from each of the two starts.
        EXPECT_EQ(text.count(form), 2) << line;
    }
    EXPECT_FALSE(text.contains("link state"));
}

TEST_F(CutterWindowStart, FontsFollowTheWindowHeight)
{
    writeCutterSettings(vtest::unusedPort());
    startWindow();
    struct Row {
        int height;
        int windowPixels;
        int statusPixels;
    };
    // The expected sizes are a fortieth and a sixtieth of the height, rounded down: 768 / 40 =
    // 19.2 gives 19 and 768 / 60 = 12.8 gives 12, where rounding to the nearest would give 13.
    for (const Row& row : {Row{600, 15, 10}, Row{768, 19, 12}, Row{1080, 27, 18}}) {
        SCOPED_TRACE(row.height);
        window->resize(1366, row.height);
        // Lets the window handle the resize before its fonts are read.
        corvanetest::pump();
        EXPECT_EQ(window->font().pixelSize(), row.windowPixels);
        // The window sets the application's font along with its own.
        EXPECT_EQ(QApplication::font().pixelSize(), row.windowPixels);
        EXPECT_EQ(child("labelStatus")->font().pixelSize(), row.statusPixels);
        EXPECT_EQ(child("labelConnection")->font().pixelSize(), row.statusPixels);
        // Fonts the form sets keep their sizes.
        EXPECT_EQ(child("labelTitle")->font().pointSize(), 24);
    }
}

} // namespace

namespace {

const char kGreen[] = "background-color: rgb(0, 255, 0);";

TEST_F(CutterWindowStart, ReconnectGoesToTheStationOfTheStartAndAsksForTheCompetitionOnce)
{
    corvanetest::ExpertPeer expert;
    // Listens only to show that nobody comes: its port is written to the settings file later, and
    // a cutter that read the file again would connect here.
    corvanetest::ExpertPeer elsewhere;
    writeCutterSettings(expert.port());
    startWindow();
    ASSERT_TRUE(expert.waitForCutter());
    EXPECT_TRUE(pumpUntil([&] { return child("infoConnection")->styleSheet() == kGreen; }));
    // The first connection asks for the competition.
    EXPECT_TRUE(expert.waitForReceived("\x02YR00\x03"));
    // The file changed while the cutter runs counts from its next start.
    writeCutterSettings(elsewhere.port());

    // D drops the link, C connects it again at once; neither asks again.
    key(Qt::Key_D);
    // Checked without pumping events first: the lamp has to change within the key press itself.
    // The station learns of the drop through the event loop, so the next line waits.
    EXPECT_EQ(child("infoConnection")->styleSheet(), kDarkRed);
    EXPECT_TRUE(pumpUntil([&] { return !expert.connected(); }));
    key(Qt::Key_C);
    ASSERT_TRUE(expert.waitForCutter());
    EXPECT_TRUE(pumpUntil([&] { return child("infoConnection")->styleSheet() == kGreen; }));
    // A station that drops the cutter gets it back by itself.
    expert.dropCutter();
    // Here the station ends the connection, so the window hears of it only once events are pumped.
    EXPECT_TRUE(pumpUntil([&] { return child("infoConnection")->styleSheet() == kDarkRed; }));
    ASSERT_TRUE(expert.waitForCutter());
    EXPECT_TRUE(pumpUntil([&] { return child("infoConnection")->styleSheet() == kGreen; }));
    // RECONNECT leaves a connection that stands alone.
    click("btnReconnect");
    // Gives a needless reconnection or a second request time to show before the checks below.
    corvanetest::pump();
    // The cutter has connected three times by now: at the start, after C and after the drop. Only
    // the first may have sent the request.
    EXPECT_EQ(expert.received().count("\x02YR00\x03"), 1);
    EXPECT_EQ(window->expertLink().state(), QAbstractSocket::ConnectedState);
    EXPECT_FALSE(elsewhere.connected());
}

// The settings file is read once, at the start. What takes its place while the cutter runs is
// never read: a named pipe there does not hold the window, and a file grown past the bounds of a
// settings file (naming another station in its first lines) is not read at all. RECONNECT goes to
// the station of the start.
TEST_F(CutterWindowStart, ReconnectNeverReadsWhatTookTheSettingsFilesPlace)
{
    const struct {
        const char* name;
        bool pipe;
    } rows[] = {
        {"a named pipe", true},
        {"a file grown past the bounds", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both stations are made anew for each row, so a connection from the row before cannot
        // satisfy these waits.
        corvanetest::ExpertPeer expert;
        corvanetest::ExpertPeer elsewhere;
        writeCutterSettings(expert.port());
        startWindow();
        ASSERT_TRUE(expert.waitForCutter());

        // The name has to be free before a pipe can be made under it, and the file then written is
        // a new one.
        ASSERT_EQ(::unlink("dvcutter.ini"), 0);
        // Declared outside the branch so that the pipe is still there when RECONNECT is clicked.
        std::unique_ptr<vtest::NamedPipe> pipe;
        if (row.pipe) {
            pipe = std::make_unique<vtest::NamedPipe>("dvcutter.ini");
            ASSERT_TRUE(pipe->made());
        } else {
            // The other station stands in the first lines and 2 MiB of line feeds follow, so a
            // reader that took just the beginning of the file would also be caught, by connecting
            // elsewhere.
            ASSERT_TRUE(vtest::writeFile("dvcutter.ini", "[zav]\nip=127.0.0.1\nport=" + std::to_string(elsewhere.port()) +
                                                             "\n" + std::string(2 * 1024 * 1024, '\n')));
        }
        // RECONNECT leaves a standing connection alone, so the link has to be down before the
        // click can show where it goes.
        key(Qt::Key_D);
        ASSERT_TRUE(pumpUntil([&] { return !expert.connected(); }));
        // Opening a pipe to read blocks until someone opens it to write. A click that read the
        // settings would hang the window, so the time the click takes is what is checked.
        if (pipe)
            EXPECT_TRUE(pipe->returnsWithinHere([&] { click("btnReconnect"); })) << "the window waited on the pipe";
        else
            click("btnReconnect");
        ASSERT_TRUE(expert.waitForCutter());
        EXPECT_EQ(window->expertLink().state(), QAbstractSocket::ConnectedState);
        EXPECT_FALSE(elsewhere.connected());
        // The window goes while its station and the pipe still exist, and before the next row
        // writes its own settings.
        window.reset();
        ::unlink("dvcutter.ini");
    }
}

TEST_F(CutterWindowStart, StatusLabelsShowTheLatestMessages)
{
    writeCutterSettings(vtest::unusedPort());
    startWindow();
    auto* status = child<QLabel>("labelStatus");
    window->onLogMessage(3, "Rtsp-Video streaming stopped");
    EXPECT_EQ(status->text(), "Rtsp-Video streaming stopped");
    // Messages below level 3 are only logged.
    window->onLogMessage(1, "Rtsp-Video file is paused");
    EXPECT_EQ(status->text(), "Rtsp-Video streaming stopped");
    // A long one is cut in its middle to the label's width.
    const QString path(400, QChar('x'));
    window->onLogMessage(3, "Rtsp-Video file " + path + " opened");
    EXPECT_TRUE(status->text().startsWith("Rtsp-Video file x"));
    EXPECT_TRUE(status->text().endsWith("x opened"));
    // U+2026 is the ellipsis that replaces the middle; the two checks above show that both ends of
    // the message survive.
    EXPECT_TRUE(status->text().contains(QChar(0x2026)));
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->width() - 2);

    // The link's messages of every level show.
    window->onConnectionMessage(0, "The Expert is disconnected.");
    // Level 0 is shown here although the command log leaves it out.
    EXPECT_EQ(child<QLabel>("labelConnection")->text(), "The Expert is disconnected.");
}

TEST_F(CutterWindowStart, RestoresTheRecordingNameFromTheSettings)
{
    // The file entry carries the folder and the number 07, which the participant entry lacks, so
    // the recording's name cannot be put together from the other three.
    writeCutterSettings(vtest::unusedPort(),
                        "[current]\nfile=video/Cup/07 Anna\nevent=Cup\nsegment=Ladies FS\n"
                        "participant=Anna\n");
    startWindow();
    // Called by the test itself after the start; the checks below hold from this call on.
    window->restoreParticipant();
    EXPECT_EQ(clips().metaDataPath(), "video/Cup/07 Anna.csv");
    // Restoring the name also makes its folder, so a recording can be written there.
    EXPECT_TRUE(QDir("video/Cup").exists());
    EXPECT_EQ(child<QLabel>("labelEvent")->text(), "Cup\nLadies FS");
    EXPECT_EQ(child<QLabel>("labelParticipant")->text(), "Anna");
}

} // namespace
