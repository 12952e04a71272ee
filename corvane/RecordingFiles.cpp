#include "corvane/RecordingFiles.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char* const kExtensions[] = {".h264", ".idx", ".mp4", ".csv"};
// The index: a header of 20 bytes, then one entry of 28 bytes per picture.
constexpr qint64 kIndexHeader = 20;
constexpr qint64 kIndexEntry = 28;
// Far beyond the takes of one participant; a folder with more is not ours to fill.
constexpr int kMaxAside = 9999;

bool exists(const QString& name, const char* extension)
{
    return QFileInfo::exists(name + extension);
}

} // namespace

bool RecordingFiles::exist(const QString& name)
{
    return exists(name, ".h264") || exists(name, ".idx") || exists(name, ".mp4");
}

bool RecordingFiles::replayable(const QString& name)
{
    return exists(name, ".h264") && exists(name, ".idx");
}

FrameCount RecordingFiles::indexedFrames(const QString& name)
{
    const qint64 size = QFileInfo(name + ".idx").size();
    return size > kIndexHeader ? static_cast<FrameCount>((size - kIndexHeader) / kIndexEntry) : 0;
}

std::optional<QString> RecordingFiles::setAside(const QString& name)
{
    for (int n = 1; n <= kMaxAside; ++n) {
        const QString aside = QString("%1 (%2)").arg(name).arg(n);
        bool free = true;
        for (const char* extension : kExtensions)
            free = free && !exists(aside, extension);
        if (!free)
            continue;
        for (const char* extension : kExtensions) {
            if (exists(name, extension) && !QFile::rename(name + extension, aside + extension))
                return std::nullopt;
        }
        return aside;
    }
    return std::nullopt;
}
