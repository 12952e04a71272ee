// The clip file: 20 lines "name;in;out;in time;out time;" CR LF in Latin-1, rewritten whole on
// every change. The cutter never reads it.

#include "corvane/ClipList.h"

#include <QSaveFile>

namespace {

QString frameText(FrameCount frame)
{
    return frame == 0 ? QString() : QString::number(frame);
}

} // namespace

QByteArray ClipList::fileText() const
{
    QString text;
    for (int id = 1; id <= kClips; ++id) {
        const Clip& clip = clips[static_cast<size_t>(id)];
        // Names go out as they came: a ";" in one shifts the fields of its line.
        text += QString("%1;%2;%3;%4;%5;\r\n")
                    .arg(clip.elementName, frameText(clip.trimIn), frameText(clip.trimOut),
                         frameToTime(clip.trimIn), frameToTime(clip.trimOut));
    }
    // Characters beyond Latin-1 become "?".
    return text.toLatin1();
}

void ClipList::storeMetaData()
{
    if (metaDataFile.isEmpty())
        return;
    // Written beside the old file and renamed over it: a crash mid-write never leaves half a
    // list. A file that cannot be written is skipped without a word.
    QSaveFile file(metaDataFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(fileText());
    file.commit();
}
