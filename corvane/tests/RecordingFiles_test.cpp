/*
 * Checks how the files of one recording, which share a base name and differ in extension, are
 * found, moved aside and counted. The tests work on real files named rec in the current directory,
 * and clear it before a row so that no row sees another's leftovers. The first follows setAside
 * from choosing a number to the moved bytes; the second compares exist, replayable and
 * indexedFrames over the same files.
 */
#include "corvane/RecordingFiles.h"

#include "tests/support/tempDir.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The rows delete whatever this lists, so the tests must run in a directory whose files may be
// lost.
QStringList filesHere()
{
    return QDir(".").entryList(QDir::Files, QDir::Name);
}

TEST(RecordingFiles, ASetIsKeptAsideUnderTheFirstNumberFreeForAllFour)
{
    struct Row {
        const char* name;
        std::vector<std::string> present;
        std::optional<QString> aside;
    };
    // A number is free only if none of the four extensions uses it: rec (1).csv alone pushes the
    // whole set to rec (2), which keeps a set under one number. A file with another extension, or
    // with another base name such as record, does not take a number.
    const Row rows[] = {
        {"all four", {"rec.h264", "rec.idx", "rec.mp4", "rec.csv"}, QString("rec (1)")},
        {"a stream without VLC's copy", {"rec.h264", "rec.idx", "rec.csv"}, QString("rec (1)")},
        {"a number one file of the set already holds",
         {"rec.h264", "rec.idx", "rec (1).csv"}, QString("rec (2)")},
        {"numbers taken by earlier takes",
         {"rec.h264", "rec.idx", "rec (1).h264", "rec (1).idx", "rec (2).mp4"},
         QString("rec (3)")},
        {"other names stay out of it", {"rec.h264", "rec (1).txt", "record (1).h264"},
         QString("rec (1)")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const QString& file : filesHere())
            ASSERT_TRUE(QFile::remove(file));
        // The content names its file, so two files swapped during the move would show up.
        std::map<std::string, std::string> contents;
        for (const std::string& file : row.present) {
            contents[file] = "bytes of " + file;
            ASSERT_TRUE(vtest::writeFile(file, contents[file]));
        }
        EXPECT_TRUE(RecordingFiles::exist("rec"));
        const std::optional<QString> aside = RecordingFiles::setAside("rec");
        EXPECT_EQ(aside, row.aside);
        // Every file of the set under the new name, byte for byte; none under the old one.
        for (const char* extension : {".h264", ".idx", ".mp4", ".csv"}) {
            const std::string old = std::string("rec") + extension;
            EXPECT_FALSE(QFile::exists(QString::fromStdString(old))) << old;
            // Only files that were present are looked for under the new name; a set may lack some
            // of the four.
            if (contents.count(old)) {
                const std::string moved = row.aside->toStdString() + extension;
                EXPECT_EQ(vtest::readFile(moved), contents[old]) << moved;
            }
        }
        EXPECT_FALSE(RecordingFiles::exist("rec"));
    }
}

TEST(RecordingFiles, WhatCountsAsARecordingAndHowManyPicturesItsIndexLists)
{
    struct Row {
        const char* name;
        std::vector<std::string> present;
        // -1 writes no index at all, which differs from 0, an empty index file.
        int indexBytes;
        bool exist;
        bool replayable;
        FrameCount frames;
    };
    // The header takes 20 bytes and an entry 28, and only whole entries count: 75 bytes leave 55
    // after the header, which is one entry, while 76 leave 56, which is two. Replaying needs both
    // the stream and an index, even an empty one.
    const Row rows[] = {
        {"nothing", {}, -1, false, false, 0},
        {"a clip file alone", {"rec.csv"}, -1, false, false, 0},
        {"VLC's copy alone", {"rec.mp4"}, -1, true, false, 0},
        {"a stream without its index", {"rec.h264"}, -1, true, false, 0},
        {"an empty index", {"rec.h264"}, 0, true, true, 0},
        {"the header alone", {"rec.h264"}, 20, true, true, 0},
        {"one entry", {"rec.h264"}, 48, true, true, 1},
        {"a second entry cut short by a kill", {"rec.h264"}, 75, true, true, 1},
        {"two entries", {"rec.h264"}, 76, true, true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const QString& file : filesHere())
            ASSERT_TRUE(QFile::remove(file));
        for (const std::string& file : row.present)
            ASSERT_TRUE(vtest::writeFile(file, "x"));
        if (row.indexBytes >= 0) {
            // The filler is no valid index data, so the expected number of pictures can only come
            // from the file's size.
            const std::string index(static_cast<size_t>(row.indexBytes), 'i');
            ASSERT_TRUE(vtest::writeFile("rec.idx", index));
        }
        EXPECT_EQ(RecordingFiles::exist("rec"), row.exist);
        EXPECT_EQ(RecordingFiles::replayable("rec"), row.replayable);
        EXPECT_EQ(RecordingFiles::indexedFrames("rec"), row.frames);
    }
}

} // namespace
