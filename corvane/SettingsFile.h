#pragma once

// The cutter's settings files ("dvcutter.ini", "rtsp.ini"), read through Qt's settings class
// within the bounds that every settings file of the stations shares.

#include <QSettings>
#include <QString>

// The format to open the settings file `path` with: Qt's INI format when the file is within the
// bounds of a settings file or is not there; for a file beyond them, which is then named in one
// line on standard error, a format that reads nothing and writes nothing, so that every key takes
// its default and the file is never replaced.
QSettings::Format settingsFormat(const QString& path);
