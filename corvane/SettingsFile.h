#pragma once

// The cutter's settings files ("dvcutter.ini", "rtsp.ini"): read once, when the object is made,
// within the bounds that every settings file of the stations shares, and parsed as Qt's settings
// class parses INI files. The cutter never writes them.

#include <QHash>
#include <QString>
#include <QVariant>

// A file within the bounds is read whole, once. A file beyond them is named in one line on
// standard error and read as no file at all; so are a missing file and a path that is no regular
// file (a named pipe, a device), which is never waited on. Whatever takes the file's place later
// is never read: the values stay those of the start.
class SettingsFile {
public:
    explicit SettingsFile(const QString& path);

    // The value of `key` ("zav/ip": the key ip of the section zav) as Qt's settings class gives
    // it, or `defaultValue` when the file had none.
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;

private:
    QHash<QString, QVariant> values;
};
