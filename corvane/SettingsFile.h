#pragma once

// The cutter's settings files ("dvcutter.ini", "rtsp.ini"), read through Qt's settings class
// within the bounds that every settings file of the stations shares.

#include <QSettings>
#include <QString>

// A settings file within the bounds of a settings file, or none at all, is read as Qt reads it. A
// file beyond them is named in one line on standard error; it, and a path that is no regular file
// (a named pipe, a device: Qt would wait as it opens one), are read as no file at all: every key
// takes its default, and the file is never replaced.
class SettingsFile : public QSettings {
public:
    explicit SettingsFile(const QString& path);

private:
    struct Source {
        QString path;
        QSettings::Format format;
    };
    // Where Qt reads the settings of `path` from, and how.
    static Source sourceOf(const QString& path);
    explicit SettingsFile(const Source& source);
};
