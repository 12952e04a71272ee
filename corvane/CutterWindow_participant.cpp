// The name of each participant's recording, and the window made ready for it.

#include "corvane/CutterWindow.h"
#include "corvane/CutterWindowForm.h"
#include "corvane/ParticipantPath.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

void CutterWindow::useRecordingName(const QString& path)
{
    // The client adds its own extensions, the list ".csv" for its clip file.
    rtsp.setFileName(path);
    clipList.setMetaDataFile(path);
    // The participant's clips as they were saved, so a restart or a return to the participant
    // keeps them; the file is rewritten only with the next change.
    const std::optional<QList<int>> unread = clipList.readMetaData();
    if (!unread)
        return;
    for (const int line : *unread)
        onLogMessage(3, QString("Clip file %1: line %2 not read, clip %2 left empty")
                            .arg(clipList.metaDataPath())
                            .arg(line));
}

void CutterWindow::changedParticipant(int nr)
{
    // A recording still running ends as an "XS" from the station would end it, its files closed
    // whole under the name it began with, before the name changes; the station is told nothing.
    if (rtsp.IsRecording())
        onStopRecord();
    const ParticipantPath where = ParticipantPath::of(
        settings.value("dv/path", ".").toString(), eventData.eventName(),
        eventData.categoryName(), eventData.segmentName(), nr, eventData.participantName(nr));
    // A folder that cannot be made is not reported here: the recording start reports it.
    QDir().mkpath(where.folder);
    useRecordingName(where.path);
    rtsp.Live();
    ui->btnStartRecording->setEnabled(true);
    ui->btnStopRecording->setEnabled(false);
    // A participant recorded before shows the replay page: the clips play at once.
    ui->stackedButtons->setCurrentIndex(rtsp.IsRecorded() ? 2 : 0);

    ui->labelEvent->setText(where.event + "\n" + where.catseg);
    ui->labelParticipant->setText(where.name);
}

void CutterWindow::restoreParticipant()
{
    const QString file = settings.value("current/file", "temp").toString();
    const QString event = settings.value("current/event", "Event").toString();
    const QString segment = settings.value("current/segment", "Segment").toString();
    const QString participant = settings.value("current/participant", "Participant").toString();
    const int slash = file.lastIndexOf('/');
    QDir().mkpath(slash >= 0 ? file.left(slash) : file);
    useRecordingName(file);
    ui->labelEvent->setText(event + "\n" + segment);
    ui->labelParticipant->setText(participant);
}
