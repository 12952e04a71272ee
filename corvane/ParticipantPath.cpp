#include "corvane/ParticipantPath.h"

#include <QStringList>

namespace {

// The folder levels of a name from the expert station, joined by "/"; none that could climb
// out of the root or start at the file system's top.
QString levels(QString text)
{
    text.replace('\\', '/');
    QStringList kept;
    for (const QString& part : text.split('/')) {
        const QString level = part.trimmed();
        if (level.isEmpty() || level == "." || level == "..")
            continue;
        kept << level;
    }
    return kept.join('/');
}

} // namespace

ParticipantPath ParticipantPath::of(const QString& root, const QString& event,
                                    const QString& category, const QString& segment, int nr,
                                    const QString& name)
{
    QString path = root;
    path.replace('\\', '/');
    QString eventLevels = levels(event.trimmed());
    QString catseg = levels((category + " " + segment).trimmed());
    QString file = name.trimmed();
    file.replace('\\', '-');
    file.replace('/', '-');
    if (!path.endsWith('/'))
        path += '/';
    if (eventLevels.isEmpty())
        eventLevels = "Event";
    if (catseg.isEmpty())
        catseg = "Segment";
    if (file.isEmpty())
        file = "Participant";

    ParticipantPath result;
    result.event = eventLevels;
    result.catseg = catseg;
    result.name = file;
    result.folder = path + eventLevels + "/" + catseg + "/";
    result.path = result.folder + QString("%1 ").arg(nr, 2, 10, QChar('0')) + file;
    return result;
}
