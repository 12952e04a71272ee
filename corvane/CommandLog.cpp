/*
 * Appends time-stamped lines to a text file through one QFile that stays open between calls. The
 * constructor only settles the name; open() has to succeed before write() does anything, and after
 * close() write() drops its text again. Times come from the local clock at the moment of each
 * call.
 */
#include "corvane/CommandLog.h"

#include <QDateTime>

namespace {

QString twoDigits(int n)
{
    return QString("%1").arg(n, 2, 10, QChar('0'));
}

} // namespace

CommandLog::CommandLog()
{
    // The name is settled once, so a run that passes midnight stays in the file of its first day.
    const QDate today = QDate::currentDate();
    file.setFileName(QString("Corvane_cmd_%1%2%3.log")
                         .arg(today.year())
                         .arg(twoDigits(today.month()), twoDigits(today.day())));
}

bool CommandLog::open()
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    const QString banner = QString("\r\n%1\r\nSTART %2-%3-%4 %5:%6:%7\r\n")
                               .arg(QString(41, QChar('-')))
                               .arg(date.year())
                               .arg(twoDigits(date.month()), twoDigits(date.day()),
                                    twoDigits(time.hour()), twoDigits(time.minute()),
                                    twoDigits(time.second()));
    file.write(banner.toLatin1());
    file.flush();
    return true;
}

void CommandLog::close()
{
    file.close();
}

void CommandLog::write(int level, const QString& text)
{
    if (!file.isOpen())
        return;
    const QTime now = QTime::currentTime();
    // The message goes in last, so a "%1" inside it stays as text and is not taken for a place to
    // fill.
    const QString line = QString("%1:%2:%3.%4 %5: %6\r\n")
                             .arg(twoDigits(now.hour()), twoDigits(now.minute()),
                                  twoDigits(now.second()))
                             .arg(now.msec(), 3, 10, QChar('0'))
                             .arg(level, 2)
                             .arg(text);
    file.write(line.toLatin1());
    // Each line reaches the file at once: the log must survive a station that loses its power.
    file.flush();
}
