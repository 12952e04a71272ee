#include "corvane/SettingsFile.h"

#include "platform/sys/fileBounds.h"

#include <QFileInfo>

namespace {

// Qt reads nothing of such a file: a format whose reader fails leaves the settings empty, and a
// settings object that could not read its file never writes it.
bool readNothing(QIODevice&, QSettings::SettingsMap&)
{
    return false;
}

bool writeNothing(QIODevice&, const QSettings::SettingsMap&)
{
    return false;
}

QSettings::Format refusedFormat()
{
    static const QSettings::Format refused = QSettings::registerFormat("ini", readNothing, writeNothing);
    return refused;
}

} // namespace

SettingsFile::SettingsFile(const QString& path) : SettingsFile(sourceOf(path)) {}

SettingsFile::SettingsFile(const Source& source) : QSettings(source.path, source.format) {}

SettingsFile::Source SettingsFile::sourceOf(const QString& path)
{
    const auto* name = reinterpret_cast<const char16_t*>(path.utf16());
    const platform::FileFit fit = platform::checkFileBounds(name, platform::kSettingsFileBounds);
    if (platform::beyondBounds(fit)) {
        platform::reportFileBeyondBounds(name, platform::kSettingsFileBounds, fit);
        return {path, refusedFormat()};
    }
    // What is there and could not be read as a regular file is not given to Qt at all: Qt opens
    // the path itself, and opening a named pipe waits for a writer.
    const QFileInfo info(path);
    if (fit == platform::FileFit::Unreadable && info.exists() && !info.isFile())
        return {QString(), refusedFormat()};
    return {path, QSettings::IniFormat};
}
