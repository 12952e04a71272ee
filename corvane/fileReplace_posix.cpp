#include "corvane/fileReplace.h"

#include <cstdio>

#include <unistd.h>

bool replaceFile(QFile& written, const QString& target)
{
    const bool synced = written.flush() && ::fsync(written.handle()) == 0;
    written.close();
    if (!synced)
        return false;
    // rename(2) takes the target's place atomically, an existing target included.
    return std::rename(QFile::encodeName(written.fileName()).constData(),
                       QFile::encodeName(target).constData()) == 0;
}
