/*
 * Checks what the client writes to its daily log file and what it reports when the library calls
 * its log and status callbacks. The tests call those static callbacks directly, with no stream or
 * server, then read the log back through logTexts, which strips the time and thread from each
 * line. The file lies in the working directory and is appended to, so lines already there appear
 * in the result as well. Signals are gathered by ClientSignals and compared after pump.
 */
#include "corvane/RtspClient.h"

#include "corvane/tests/corvaneTestSupport.h"
#include "tests/support/tempDir.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

using corvanetest::FrameCounterGuard;

namespace {

// Packs its variable arguments into a va_list, the form logCallback takes them in. The list is
// used for one call and ended in the function that started it.
void libraryLine(RtspClient& client, int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RtspClient::logCallback(&client, level, format, arguments);
    va_end(arguments);
}

QString logFileName()
{
    return "Corvane_" + QDate::currentDate().toString("yyyyMMdd") + ".log";
}

// The texts of the log file's lines, each checked for the time and thread in front.
QStringList logTexts()
{
    QFile file(logFileName());
    // A log that was never written gives an empty list, not a failure here; the caller's
    // comparison reports it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 maps each byte to the character of the same number, so the byte E9 reads as U+00E9
    // and no byte is lost.
    const QString all = QString::fromLatin1(file.readAll());
    QStringList texts;
    const QRegularExpression form("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: \\[\\d+\\] (.*)$");
    const QStringList lines = all.split("\r\n");
    EXPECT_TRUE(lines.last().isEmpty()) << "every line ends with CR LF";
    // Splitting text that ends in CR LF leaves an empty last part, which the loop skips. A line
    // that does not match adds an empty text, so later lines keep their places.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch match = form.match(lines[i]);
        EXPECT_TRUE(match.hasMatch()) << lines[i].toStdString();
        texts << match.captured(1);
    }
    return texts;
}

TEST(RtspClientLog, LibraryLinesWithTheirLevelAndWhatDoesNotFitItsBuffer)
{
    FrameCounterGuard counters;
    RtspClient client;
    // With the "!" from the format this makes 254 characters, the longest text here that is logged
    // whole; 255 are replaced by "too large".
    const std::string fits(254 - 1, 'x');
    const std::string tooLong(255, 'y');
    // Here the format itself is 255 characters long, which is reported as a buffer error with that
    // length.
    const std::string longFormat(255, 'f');

    libraryLine(client, 20, "%s on %d", "started", 7);
    libraryLine(client, 0, "%s!", fits.c_str());
    libraryLine(client, 10, "%s", tooLong.c_str());
    libraryLine(client, 10, longFormat.c_str());
    libraryLine(client, 30, "%s", "trace is never written");
    libraryLine(client, 12, nullptr);
    // The percent sign comes in through an argument and must reach the log as plain text, not be
    // formatted a second time.
    libraryLine(client, 20, "%s", "100% done, caf\xE9");

    // Seven calls give five lines: level 30 and the null format write nothing.
    const QStringList expected = {
        " --- rtsp-lib ---    MSG: level=20 started on 7",
        " --- rtsp-lib ---    MSG: level=0 " + QString::fromStdString(fits) + "!",
        " --- rtsp-lib ---    MSG: too large",
        " --- rtsp-lib --- BUFFER ERR: len=255",
        " --- rtsp-lib ---    MSG: level=20 100% done, caf\u00E9",
    };
    EXPECT_EQ(logTexts(), expected);
}

TEST(RtspClientLog, OwnLinesKeepTheirFirst512CharactersAndAppendToTheDaysFile)
{
    FrameCounterGuard counters;
    ASSERT_TRUE(
        vtest::writeFile(logFileName().toStdString(), "10:11:12.345: [1] earlier line\r\n"));
    {
        // The client is gone before the log is read.
        RtspClient client;
        client.setFileName(QString(600, 'n'));
    }
    const QStringList texts = logTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "earlier line");
    // The prefix "setFileName: " takes 13 of the 512 characters, so 499 of the 600 are left.
    EXPECT_EQ(texts[1], "setFileName: " + QString(512 - 13, 'n'));
}

TEST(RtspClientLog, WarningLevelsAreCountedAndTwoOfThemAreDroppedPictures)
{
    FrameCounterGuard counters;
    RtspClient client;
    corvanetest::ClientSignals said(client);
    // Level 12 comes twice, so a total of 3 dropped pictures fits 12 together with one of its
    // neighbours, but not 12 alone (2) or all three levels (4). Level 20 changes no counter.
    for (const int level : {11, 12, 13, 12, 20})
        libraryLine(client, level, "%s", "picture");
    corvanetest::pump();

    // The time of day varies from run to run, so only its form is checked and the counts are
    // captured.
    const QRegularExpression time("^(\\d+, \\d+, \\d+) \\[\\d\\d:\\d\\d:\\d\\d\\]$");
    QStringList counts;
    for (const QString& text : said.warningCounters) {
        const QRegularExpressionMatch match = time.match(text);
        EXPECT_TRUE(match.hasMatch()) << text.toStdString();
        counts << match.captured(1);
    }
    EXPECT_EQ(counts, QStringList({"1, 0, 0", "1, 1, 0", "1, 1, 1", "1, 2, 1"}));
    EXPECT_EQ(said.droppedFrames, 3);
}

TEST(RtspClientLog, StatusOfThePlayerIsLoggedAndAFailedStartIsReported)
{
    FrameCounterGuard counters;
    RtspClient client;
    corvanetest::ClientSignals said(client);
    RtspLib::_uStatusVal failed;
    // A start that carries stream id 0 counts as failed: it is reported like a refusal, as
    // disconnected and with the same error.
    failed.streamId = 0;
    RtspClient::statusCallback(&client, RtspLib::STATUS_PAUSED, nullptr);
    RtspClient::statusCallback(&client, RtspLib::STATUS_STARTED, &failed);
    RtspClient::statusCallback(&client, RtspLib::STATUS_REFUSED, nullptr);
    corvanetest::pump();

    EXPECT_EQ(said.statusChanges, 1);
    EXPECT_EQ(said.disconnected, 2);
    EXPECT_EQ(said.connected, 0);
    EXPECT_FALSE(client.IsStreaming());
    // No connection was asked for, so the address at the end of the message is empty.
    const corvanetest::Message error{3, "ERROR: Rtsp-Video cannot connected to "};
    EXPECT_EQ(said.messages(), std::vector<corvanetest::Message>({error, error}));
    // The paused status alone is logged; the two failed starts add no line.
    EXPECT_EQ(logTexts(), QStringList({" --- rtsp-lib --- STATUS: status=2"}));
}

} // namespace
