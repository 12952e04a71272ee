#include "corvane/settingsFile.h"

#include "platform/sys/fileBounds.h"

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

} // namespace

QSettings::Format settingsFormat(const QString& path)
{
    const auto* name = reinterpret_cast<const char16_t*>(path.utf16());
    const platform::FileFit fit = platform::checkFileBounds(name, platform::kSettingsFileBounds);
    if (!platform::beyondBounds(fit))
        return QSettings::IniFormat;
    platform::reportFileBeyondBounds(name, platform::kSettingsFileBounds, fit);
    static const QSettings::Format refused = QSettings::registerFormat("ini", readNothing, writeNothing);
    return refused;
}
