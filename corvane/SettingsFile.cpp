#include "corvane/SettingsFile.h"

#include "platform/sys/fileBounds.h"

#include <QSettings>
#include <QTemporaryFile>

#include <cstdio>
#include <string>

namespace {

// Qt parses INI text only from a file it opens itself, and opens it again at every sync (with a
// blocking open, reading whatever it finds there whole). So it gets a private copy of the bytes
// read within the bounds, and never the cutter's own file.
QHash<QString, QVariant> parseIni(const QString& path, const std::string& bytes)
{
    QHash<QString, QVariant> values;
    QTemporaryFile copy;
    const auto size = static_cast<qint64>(bytes.size());
    if (!copy.open() || copy.write(bytes.data(), size) != size || !copy.flush()) {
        std::fprintf(stderr, "\"%s\" is not read: %s\n", qPrintable(path), qPrintable(copy.errorString()));
        return values;
    }
    const QSettings ini(copy.fileName(), QSettings::IniFormat);
    for (const QString& key : ini.allKeys())
        values.insert(key, ini.value(key));
    return values;
}

} // namespace

SettingsFile::SettingsFile(const QString& path)
{
    const auto* name = reinterpret_cast<const char16_t*>(path.utf16());
    std::string bytes;
    const platform::FileFit fit = platform::readBoundedFile(name, platform::kSettingsFileBounds, bytes);
    if (platform::beyondBounds(fit)) {
        platform::reportFileBeyondBounds(name, platform::kSettingsFileBounds, fit);
        return;
    }
    if (fit == platform::FileFit::Within)
        values = parseIni(path, bytes);
}

QVariant SettingsFile::value(const QString& key, const QVariant& defaultValue) const
{
    return values.value(key, defaultValue);
}
