#pragma once

// Puts a file written beside its place into that place in one step.

#include <QFile>
#include <QString>

// Syncs `written` (open, wholly written) to the disk, closes it and renames it over `target`,
// so the target is the old file or the new one, whole, whatever happens meanwhile. False when
// any step failed; `written` is then left for the caller to remove.
bool replaceFile(QFile& written, const QString& target);
