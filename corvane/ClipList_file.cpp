// The clip file: 20 lines "name;in;out;in time;out time;" CR LF in Latin-1, rewritten whole on
// every change, and read back when its participant becomes current again.

#include "corvane/ClipList.h"

#include "corvane/fileReplace.h"
#include "platform/sys/fileBounds.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <array>
#include <string>

namespace {

// Far more than 20 lines of names the expert link can carry; a file beyond this is none of ours.
constexpr platform::FileBounds kClipFileBounds{1 << 20, 8192, 1024};
// A save writes "<file>.<8 hex digits>.tmp" and renames it into place; one killed in between
// leaves that file behind. A minute old, it is nobody's any more: a save takes milliseconds.
constexpr qint64 kLeftoverAgeMs = 60 * 1000;
constexpr int kTempAttempts = 100;

const char16_t* pathText(const QString& path)
{
    return reinterpret_cast<const char16_t*>(path.utf16());
}

QString frameText(FrameCount frame)
{
    return frame == 0 ? QString() : QString::number(frame);
}

// A frame field: empty for none, else decimal digits only.
std::optional<FrameCount> frameField(const QString& field)
{
    if (field.isEmpty())
        return FrameCount{0};
    for (const QChar c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const FrameCount frame = field.toULongLong(&ok);
    return ok ? std::optional<FrameCount>(frame) : std::nullopt;
}

// One line as the file holds it, read from its right end: the name may hold ";" itself. The
// times only repeat the points at the rate of the day and are not read.
std::optional<Clip> parseLine(const QString& line)
{
    if (!line.endsWith(';'))
        return std::nullopt;
    QString rest = line.left(line.size() - 1);
    // In point, out point, in time, out time.
    std::array<QString, 4> fields;
    for (int i = 3; i >= 0; --i) {
        const int separator = rest.lastIndexOf(';');
        if (separator < 0)
            return std::nullopt;
        fields[static_cast<size_t>(i)] = rest.mid(separator + 1);
        rest.truncate(separator);
    }
    const std::optional<FrameCount> in = frameField(fields[0]);
    const std::optional<FrameCount> out = frameField(fields[1]);
    if (!in || !out)
        return std::nullopt;
    Clip clip;
    clip.elementName = rest;
    clip.trimIn = *in;
    clip.trimOut = *out;
    return clip;
}

bool isLeftoverName(const QString& name, const QString& prefix)
{
    static const QString kTail = ".tmp";
    if (name.size() != prefix.size() + 8 + kTail.size() || !name.startsWith(prefix) ||
        !name.endsWith(kTail))
        return false;
    for (int i = prefix.size(); i < prefix.size() + 8; ++i) {
        const QChar c = name.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Only names of exactly the save's form beside `target` are touched, and only old ones: a fresh
// one may be another save's at work.
void removeLeftovers(const QString& target)
{
    const QFileInfo info(target);
    const QString prefix = info.fileName() + ".";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList found = info.dir().entryInfoList(
        {"*.tmp"}, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    for (const QFileInfo& file : found) {
        if (isLeftoverName(file.fileName(), prefix) &&
            file.lastModified().msecsTo(now) > kLeftoverAgeMs)
            QFile::remove(file.filePath());
    }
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
    // Nothing the reader would refuse is written (names from the expert station make the lines),
    // and a file it refused is not replaced.
    const QByteArray text = fileText();
    if (platform::guardFileWrite(pathText(metaDataFile), kClipFileBounds, text.constData(),
                                 static_cast<size_t>(text.size())) != platform::FileFit::Within)
        return;
    removeLeftovers(metaDataFile);
    // Written beside the old file and renamed over it: a kill mid-write never leaves half a
    // list. A file that cannot be written is skipped without a word.
    QFile temp;
    bool created = false;
    for (int attempt = 0; attempt < kTempAttempts && !created; ++attempt) {
        temp.setFileName(QString("%1.%2.tmp")
                             .arg(metaDataFile)
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0')));
        created = temp.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        // A name taken by another save is tried again; a folder that is missing is not.
        if (!created && !temp.exists())
            return;
    }
    if (!created)
        return;
    if (temp.write(text) != text.size() || !replaceFile(temp, metaDataFile))
        temp.remove();
}

std::optional<QList<int>> ClipList::readMetaData()
{
    if (metaDataFile.isEmpty())
        return std::nullopt;
    std::string read;
    const platform::FileFit fit = platform::readBoundedFile(pathText(metaDataFile), kClipFileBounds, read);
    if (platform::beyondBounds(fit))
        platform::reportFileBeyondBounds(pathText(metaDataFile), kClipFileBounds, fit);
    if (fit != platform::FileFit::Within)
        return std::nullopt;
    // Split without a second copy of the whole file; `read` outlives the lines.
    const QByteArrayList lines = QByteArray::fromRawData(read.data(), static_cast<int>(read.size())).split('\n');
    QList<int> unread;
    for (int id = 1; id <= kClips; ++id) {
        QByteArray line = id - 1 < lines.size() ? lines[id - 1] : QByteArray();
        if (line.endsWith('\r'))
            line.chop(1);
        const std::optional<Clip> clip = parseLine(QString::fromLatin1(line));
        if (!clip)
            unread << id;
        clips[static_cast<size_t>(id)] = clip.value_or(Clip());
    }
    selectedClip = 0;
    undoStack.clear();
    emit clipSelected(0);
    emit undoChanged(0);
    emit updated(*this);
    return unread;
}
