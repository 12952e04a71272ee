// What the cutter keeps of each participant across the paths an operator takes during an event: a
// participant change during a recording, a restart, a second START RECORDING for the same
// participant, a START while a clip replays or before the stream has come, and a split while the
// replay is paused. Against the tests' RTSP server, and an expert station on loopback or the
// link's own loop-back.

#include "corvane/CutterWindow.h"

#include "corvane/ClipListItem.h"
#include "corvane/ClipListWidget.h"
#include "corvane/RecordingFiles.h"
#include "corvane/TimeLineWidget.h"
#include "corvane/tests/cutterWindowFixture.h"
#include "corvane/tests/expertPeer.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/programFolder.h"
#include "tests/support/rtsp/rtspTestServer.h"
#include "tests/support/tempDir.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

using corvanetest::CutterWindowTest;
using corvanetest::ExpertPeer;
using corvanetest::openQuestion;
using corvanetest::pumpUntil;

namespace {

// The recordings of participants 1 and 2 while the station has named nothing else.
const QString kFirst = "./Event/Segment/01 Competitor 01";
const QString kSecond = "./Event/Segment/02 Competitor 02";

QByteArray framed(const QString& text)
{
    return '\x02' + text.toLatin1() + '\x03';
}

std::string bytesOf(const QString& path)
{
    return vtest::readFile(path.toStdString());
}

// The file of a recording set aside holds what the recording's file held before. Its index may
// have grown since: the library completes a stopped recording's index as its decoder catches up.
::testing::AssertionResult keptWhole(const QString& aside, const char* extension,
                                     const std::string& before)
{
    const std::string now = bytesOf(aside + extension);
    const bool index = std::string(extension) == ".idx";
    if (index ? now.compare(0, before.size(), before) == 0 : now == before)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (aside + extension).toStdString() << " has "
                                         << now.size() << " bytes, and " << before.size()
                                         << " before";
}

class CutterWindowParticipant : public CutterWindowTest {
protected:
    // Cuts the next clip: an in point and an out point a few pictures apart, each once it has
    // come back.
    bool cutClip(int id)
    {
        for (int point = 0; point < 2; ++point) {
            if (!waitForFrames(lastRecordedFrame + 4))
                return false;
            key(Qt::Key_Space);
            const bool back = pumpUntil([&] {
                const Clip& clip = clips().clip(id);
                return point == 0 ? clip.trimIn != 0 : clip.trimOut != 0;
            });
            if (!back)
                return false;
        }
        return waitForFrames(lastRecordedFrame + 4);
    }

    void clickRow(int id)
    {
        QTest::mouseClick(child<ClipListWidget>("cliplist")->row(id), Qt::LeftButton);
    }

    int page() { return child<QStackedWidget>("stackedButtons")->currentIndex(); }

    // Clip `id` replays from the recording `name`, showing its pictures.
    ::testing::AssertionResult replays(int id, const QString& name)
    {
        const size_t mark = takenLog().size();
        clickRow(id);
        const Clip clip = clips().clip(id);
        const std::string opened = "Rtsp-Video file " + name.toStdString() + " opened\r\n";
        const bool shown = pumpUntil([&] {
            return rtsp().IsPlaying() && currentFrame >= clip.trimIn &&
                   currentFrame <= clip.trimOut;
        });
        const std::string log = takenLog().substr(mark);
        if (shown && log.find(opened) != std::string::npos)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "clip " << id << " from " << name.toStdString()
                                             << "; the log since: " << log;
    }

    // "rtsp.ini": the tests' stream through `gate`, which holds it back until released.
    static void writeHeldStreamSettings(const vtest::HeldConnection& gate)
    {
        ASSERT_NE(gate.port(), 0);
        ASSERT_TRUE(vtest::writeFile("rtsp.ini", "[rtsp]\nstream1=rtsp://127.0.0.1:" +
                                                     std::to_string(gate.port()) + "/intra\n"));
    }

    static quint16 streamPort()
    {
        return static_cast<quint16>(QUrl(corvanetest::intraStreamUrl()).port());
    }

    // A row's in and out time as the list shows them.
    QStringList rowTimes(int id)
    {
        const ClipListItem* row = child<ClipListWidget>("cliplist")->row(id);
        return {row->findChild<QLabel*>("label_IN")->text(),
                row->findChild<QLabel*>("label_OUT")->text()};
    }

    // The clip's points as the clip file holds them.
    static bool samePoints(const Clip& a, const Clip& b)
    {
        return a.trimIn == b.trimIn && a.trimOut == b.trimOut && a.trimIn != 0;
    }
};

TEST_F(CutterWindowParticipant, AChangeDuringARecordingEndsItWholeAndEachKeepsItsOwnClips)
{
    ExpertPeer expert;
    writeCutterSettings(expert.port());
    writeStreamSettings();
    startWindow();
    ASSERT_TRUE(expert.waitForCutter());
    expert.setEcho(ExpertPeer::Echo::Framed);
    ASSERT_TRUE(recordFrames(5));
    ASSERT_TRUE(cutClip(1));
    const Clip first = clips().clip(1);

    // The station names the next participant while the recording runs.
    const int mark = expert.received().size();
    ASSERT_TRUE(expert.write(framed("PC02")));
    ASSERT_TRUE(pumpUntil([&] { return clips().metaDataPath() == kSecond + ".csv"; }));
    EXPECT_FALSE(rtsp().IsRecording());
    EXPECT_FALSE(rtsp().IsRecorded());
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(child("btnStartRecording")->isEnabled());
    EXPECT_FALSE(child("btnStopRecording")->isEnabled());
    EXPECT_EQ(clips().clip(1).trimIn, 0u);
    // The recording ended as an "XS" ends it: its index whole, past the clip; the clip file
    // holds the clip. The station is told nothing more.
    const qint64 indexBytes = QFileInfo(kFirst + ".idx").size();
    EXPECT_EQ((indexBytes - 20) % 28, 0) << indexBytes;
    EXPECT_GE(RecordingFiles::indexedFrames(kFirst), first.trimOut);
    EXPECT_NE(bytesOf(kFirst + ".csv").find(QString(";%1;%2;").arg(first.trimIn)
                                                .arg(first.trimOut).toStdString()),
              std::string::npos);
    window->expertLink().sendInitialRequest();
    ASSERT_TRUE(pumpUntil([&] { return expert.received().indexOf(framed("YR00"), mark) >= 0; }));
    EXPECT_EQ(expert.received().mid(mark), framed("YR00"));

    // The new participant's recording and clips are its own.
    ASSERT_TRUE(recordFrames(5));
    ASSERT_TRUE(pumpUntil([&] { return RecordingFiles::replayable(kSecond); }));
    ASSERT_TRUE(cutClip(1));
    ASSERT_TRUE(stopRecording());
    EXPECT_TRUE(replays(1, kSecond));

    // Back to the first participant: its clip from its clip file, replayed from its recording.
    ASSERT_TRUE(expert.write(framed("PC01")));
    ASSERT_TRUE(pumpUntil([&] { return clips().metaDataPath() == kFirst + ".csv"; }));
    EXPECT_TRUE(samePoints(clips().clip(1), first));
    EXPECT_TRUE(rtsp().IsRecorded());
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(lastRecordedFrame.load(), RecordingFiles::indexedFrames(kFirst));
    EXPECT_TRUE(replays(1, kFirst));
}

TEST_F(CutterWindowParticipant, ARestartKeepsTheClipsAndTheFileUntilTheNextChange)
{
    writeCutterSettings(vtest::unusedPort());
    writeStreamSettings();
    startWindow();
    ASSERT_TRUE(recordFrames(5));
    ASSERT_TRUE(cutClip(1));
    ASSERT_TRUE(cutClip(2));
    ASSERT_TRUE(stopRecording());
    const Clip first = clips().clip(1);
    const Clip second = clips().clip(2);
    const std::string saved = bytesOf(kFirst + ".csv");
    // The file's times are at the rate measured of the stream before the clips were cut.
    const double savedRate = currentFps.load();
    const FrameCount recorded = RecordingFiles::indexedFrames(kFirst);
    window.reset();

    startWindow();
    ASSERT_TRUE(waitForStream());
    // The new window measures the rate anew; on a loaded machine the pictures may come slowly
    // enough for it to measure another, and a rewrite would give other times for the same points.
    rtsp().setFPS(savedRate);
    EXPECT_TRUE(samePoints(clips().clip(1), first));
    EXPECT_TRUE(samePoints(clips().clip(2), second));
    // The recording counts as made: the replay page, the whole length on the time line.
    EXPECT_TRUE(rtsp().IsRecorded());
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(child<TimeLineWidget>("timeline")->length(), recorded);
    EXPECT_EQ(bytesOf(kFirst + ".csv"), saved);
    EXPECT_TRUE(replays(2, kFirst));
    EXPECT_EQ(bytesOf(kFirst + ".csv"), saved);

    // The next change rewrites the file, with the clips that were read back.
    window->expertLink().parseData(framed("E01Axel"));
    EXPECT_EQ(bytesOf(kFirst + ".csv"), "Axel" + saved);
}

TEST_F(CutterWindowParticipant, ASecondStartSetsTheFirstRecordingAsideAndRecordsAtOnce)
{
    // VLC's copy (the tests' stand-in) is part of the recording.
    writeCutterSettings(vtest::unusedPort());
    writeStreamSettings("useVLC=true\nvlcPath=" + vtest::programFolder() +
                        "/vtest_vlc\nvlcRcPort=" + std::to_string(vtest::unusedPort()) + "\n");
    startWindow();
    const char* const extensions[] = {".h264", ".idx", ".mp4", ".csv"};
    for (const QString& aside : {kFirst + " (1)", kFirst + " (2)"}) {
        SCOPED_TRACE(aside.toStdString());
        ASSERT_TRUE(recordFrames(5));
        ASSERT_TRUE(cutClip(1));
        ASSERT_TRUE(stopRecording());
        // The copy is whole once VLC has closed it and ended.
        const VLCClient& vlc = rtsp().vlcRecorder();
        ASSERT_TRUE(pumpUntil([&] { return !vlc.running() && !vlc.connected(); }))
            << "VLC ended";
        const std::string copy = bytesOf(kFirst + ".mp4");
        ASSERT_GE(copy.size(), 4u);
        EXPECT_EQ(copy.substr(copy.size() - 4), "end\n");
        std::map<std::string, std::string> before;
        for (const char* extension : extensions)
            before[extension] = bytesOf(kFirst + extension);

        const size_t mark = takenLog().size();
        click("btnStartRecording");
        // No question: a start from the expert station must record at once.
        EXPECT_EQ(openQuestion(window.get()), nullptr);
        ASSERT_TRUE(pumpUntil([&] { return rtsp().IsRecording(); }));
        for (const char* extension : extensions) {
            SCOPED_TRACE(extension);
            EXPECT_FALSE(before[extension].empty());
            EXPECT_TRUE(keptWhole(aside, extension, before[extension]));
        }
        EXPECT_EQ(clips().clip(1).trimIn, 0u);
        EXPECT_NE(takenLog().find(("Rtsp-Video recording " + kFirst + " kept as " + aside)
                                      .toStdString(),
                                  mark),
                  std::string::npos);
        ASSERT_TRUE(waitForFrames(5));
        EXPECT_TRUE(RecordingFiles::replayable(kFirst));
    }
    // The first take is still where the second set it aside.
    EXPECT_TRUE(RecordingFiles::replayable(kFirst + " (1)"));
}

TEST_F(CutterWindowParticipant, TheTimeLineKeepsItsPictureAndItsHeight)
{
    writeCutterSettings(vtest::unusedPort());
    writeStreamSettings();
    startWindow();
    auto* timeline = child<TimeLineWidget>("timeline");
    const int height = window->height() * 6 / 100;
    EXPECT_EQ(timeline->height(), height);
    ASSERT_TRUE(recordFrames(5));
    ASSERT_TRUE(cutClip(1));
    ASSERT_TRUE(cutClip(2));
    ASSERT_TRUE(stopRecording());
    clickRow(1);
    ASSERT_TRUE(pumpUntil([&] {
        return rtsp().IsPlaying() && currentFrame >= clips().clip(1).trimIn &&
               currentFrame <= clips().clip(1).trimOut;
    })) << "clip 1 replaying";
    key(Qt::Key_Space);
    ASSERT_FALSE(rtsp().IsPlaying());

    // The rows grow with the split clip's times; no picture flows while paused.
    click("btnSplitElem");
    corvanetest::pump();
    ASSERT_NE(clips().clip(3).trimIn, 0u);
    EXPECT_EQ(timeline->height(), height);
    const auto drawn = [&] {
        TimeLineWidget reference;
        reference.resize(timeline->size());
        reference.updateTimeLine(clips(), currentFrame, lastRecordedFrame);
        reference.setFilePlaying(timeline->filePlaying());
        // The two grabs may differ in format alone.
        const auto pixels = [](QWidget& widget) {
            return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        return pixels(reference) == pixels(*timeline);
    };
    // A picture still on its way when the replay paused may move the position once more.
    EXPECT_TRUE(pumpUntil(drawn)) << "the time line as drawn anew";
    // Nor does the debug line take from it.
    key(Qt::Key_F8);
    corvanetest::pump();
    EXPECT_TRUE(child("labelDebug")->isVisible());
    EXPECT_EQ(timeline->height(), height);
    EXPECT_TRUE(pumpUntil(drawn)) << "the time line as drawn anew";
}

// "XR" before the stream, a change to a participant recorded before, "XR" once the stream is up:
// the earlier recording is set aside whole, whatever the first "XR" left behind.
TEST_F(CutterWindowParticipant, AStartBeforeTheStreamLeavesTheNextToSetTheEarlierRecordingAside)
{
    writeCutterSettings(vtest::unusedPort());
    writeStreamSettings();
    startWindow();
    ASSERT_TRUE(recordFrames(5));
    ASSERT_TRUE(cutClip(1));
    ASSERT_TRUE(stopRecording());
    const char* const extensions[] = {".h264", ".idx", ".csv"};
    ASSERT_TRUE(pumpUntil([] { return RecordingFiles::indexedFrames(kFirst) >= 5; }));
    std::map<std::string, std::string> before;
    for (const char* extension : extensions)
        before[extension] = bytesOf(kFirst + extension);
    window.reset();

    // The next run's stream is held back until the test lets it through.
    vtest::HeldConnection gate(streamPort());
    writeHeldStreamSettings(gate);
    startWindow();
    window->expertLink().parseData(framed("PC02"));
    ASSERT_EQ(clips().metaDataPath(), kSecond + ".csv");
    click("btnStartRecording");
    ASSERT_TRUE(pumpUntil([&] { return rtsp().IsWaitingForPicture(); }));
    EXPECT_EQ(page(), 1);
    EXPECT_FALSE(child("btnStartRecording")->isEnabled());

    window->expertLink().parseData(framed("PC01"));
    ASSERT_TRUE(pumpUntil([&] { return clips().metaDataPath() == kFirst + ".csv"; }));
    EXPECT_FALSE(rtsp().IsRecording());
    EXPECT_TRUE(rtsp().IsRecorded());
    gate.release();
    const size_t mark = takenLog().size();
    ASSERT_TRUE(recordFrames(5));
    ASSERT_TRUE(stopRecording());

    const QString aside = kFirst + " (1)";
    for (const char* extension : extensions) {
        SCOPED_TRACE(extension);
        EXPECT_FALSE(before[extension].empty());
        EXPECT_TRUE(keptWhole(aside, extension, before[extension]));
    }
    const std::string kept = ("Rtsp-Video recording " + kFirst + " kept as " + aside).toStdString();
    EXPECT_NE(takenLog().find(kept, mark), std::string::npos);
    EXPECT_TRUE(pumpUntil([] { return RecordingFiles::indexedFrames(kFirst) >= 5; }));
}

// START while a clip replays, or before the stream has come: the stream is started and the
// recording begins with its first live picture, the status saying so meanwhile.
TEST_F(CutterWindowParticipant, AStartDuringAReplayOrBeforeTheStreamRecordsFromTheFirstLivePicture)
{
    struct Row {
        const char* name;
        const char* folder;
        bool held; // the stream held back until the recording waits for it
    };
    const Row rows[] = {
        {"during a clip replay", "replay", false},
        {"before the stream", "early", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString recording = QString("%1/Event/Segment/01 Competitor 01").arg(row.folder);
        writeCutterSettings(vtest::unusedPort(), std::string("[dv]\npath=") + row.folder + "\n");
        std::unique_ptr<vtest::HeldConnection> gate;
        if (row.held) {
            gate = std::make_unique<vtest::HeldConnection>(streamPort());
            writeHeldStreamSettings(*gate);
        } else {
            writeStreamSettings();
        }
        startWindow();
        if (!row.held) {
            ASSERT_TRUE(recordFrames(5));
            ASSERT_TRUE(cutClip(1));
            ASSERT_TRUE(stopRecording());
            ASSERT_TRUE(replays(1, recording));
        }

        const size_t mark = takenLog().size();
        click("btnStartRecording");
        const std::string waiting =
            ("Rtsp-Video recording to file " + recording + " waiting for the live picture")
                .toStdString();
        ASSERT_TRUE(pumpUntil([&] { return takenLog().find(waiting, mark) != std::string::npos; }));
        EXPECT_EQ(page(), 1);
        EXPECT_TRUE(rtsp().IsRecording());
        if (gate) {
            // The status line may elide the path; the end says it all.
            const QString status = child<QLabel>("labelStatus")->text();
            EXPECT_TRUE(status.endsWith(" waiting for the live picture")) << status.toStdString();
            gate->release();
        }
        ASSERT_TRUE(pumpUntil([&] { return !rtsp().IsWaitingForPicture(); }));
        ASSERT_TRUE(waitForFrames(30));
        ASSERT_TRUE(cutClip(1));
        ASSERT_TRUE(stopRecording());
        const std::string log = takenLog().substr(mark);
        const QString started = "Rtsp-Video recording to file " + recording + " start with ";
        EXPECT_NE(log.find(started.toStdString()), std::string::npos) << log;
        EXPECT_EQ(log.find("ERROR: Rtsp-Video recording"), std::string::npos) << log;
        EXPECT_TRUE(pumpUntil([&] { return RecordingFiles::indexedFrames(recording) >= 30; }));
        EXPECT_TRUE(replays(1, recording));
        window.reset();
    }
}

// Clips read back after a restart show their times at the stream's rate once it is measured,
// and at any rate set later, in the list and on the player's clock alike.
TEST_F(CutterWindowParticipant, ClipTimesAfterARestartFollowTheRate)
{
    writeCutterSettings(vtest::unusedPort());
    writeStreamSettings();
    startWindow();
    ASSERT_TRUE(recordFrames(170));
    ASSERT_TRUE(stopRecording());
    window.reset();
    // A new process counts at 30 pictures a second until it has measured the stream.
    currentFps = 30;
    std::string saved = "Axel;102;154;00:04.04;00:06.12;\r\n";
    for (int line = 2; line <= 20; ++line)
        saved += ";;;;;\r\n";
    ASSERT_TRUE(vtest::writeFile((kFirst + ".csv").toStdString(), saved));

    startWindow();
    ASSERT_EQ(clips().clip(1).trimIn, 102u);
    // Past the measurement of the stream's rate.
    ASSERT_TRUE(waitForStream());
    EXPECT_TRUE(pumpUntil([&] {
        return rowTimes(1) == QStringList{frameToTime(102), frameToTime(154)};
    })) << rowTimes(1).join(" ").toStdString() << " at " << currentFps.load();

    ASSERT_TRUE(replays(1, kFirst));
    key(Qt::Key_Space);
    ASSERT_FALSE(rtsp().IsPlaying());
    auto* clock = child<QLabel>("labelTitle");
    // A picture still on its way when the replay paused may move the position once more.
    ASSERT_TRUE(pumpUntil([&] { return clock->text() == frameToTime(currentFrame); }));

    rtsp().setFPS(50);
    EXPECT_TRUE(pumpUntil([&] { return rowTimes(1) == QStringList{"00:02.02", "00:03.06"}; }))
        << rowTimes(1).join(" ").toStdString();
    EXPECT_TRUE(pumpUntil([&] { return clock->text() == frameToTime(currentFrame); }))
        << clock->text().toStdString() << " for picture " << currentFrame.load();
    EXPECT_EQ(bytesOf(kFirst + ".csv"), saved) << "the clip file is rewritten only with a change";
}

} // namespace
