#pragma once

// The cutter's command log, "Corvane_cmd_<yyyyMMdd>.log" in the working directory, one file per
// day of start: a banner for every start, then one line per message with its time and level,
// "hh:mm:ss.zzz LL: text" ended by CR LF, in Latin-1. A log that cannot be opened is skipped:
// nothing is written and everything else works.

#include <QFile>
#include <QString>

class CommandLog {
public:
    // Names the file after today's local date; nothing is opened yet.
    CommandLog();

    // Opens the file for appending and writes the start banner; false when it cannot be opened.
    bool open();
    void close();
    bool isOpen() const { return file.isOpen(); }
    QString fileName() const { return file.fileName(); }

    // One line; the level right-aligned in two characters. Nothing while the file is closed.
    void write(int level, const QString& text);

private:
    QFile file;
};
