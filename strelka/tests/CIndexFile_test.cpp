#include "strelka/CIndexFile.h"

#include "strelka/RtspLibTypes.h"
#include "strelka/tests/strelkaTestSupport.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <string>

using strelkatest::LogCapture;

namespace {

std::string le(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string headerBytes(uint32_t version, uint64_t position, uint64_t length)
{
    return le(version, 4) + le(position, 8) + le(length, 8);
}

std::string entryBytes(uint64_t frame, int32_t type, uint64_t position, uint64_t length)
{
    return le(frame, 8) + le(static_cast<uint32_t>(type), 4) + le(position, 8) + le(length, 8);
}

CIndexEntry entry(uint64_t frame, int32_t type = 2, uint64_t position = 0, uint64_t length = 0)
{
    CIndexEntry e;
    e.frameNumber = frame;
    e.pictureType = type;
    e.filePosVideo = position;
    e.fpacketLength = length;
    return e;
}

class IndexFileTest : public testing::Test {
protected:
    LogCapture log;
    CIndexFile index{log.handler()};
};

} // namespace

TEST_F(IndexFileTest, HeaderAndEntriesLieWhereReadersLookForThem)
{
    ASSERT_EQ(index.create("clip.idx"), 0);
    EXPECT_EQ(index.writeHeader(0, 37), RtspLib::RET_OK);
    EXPECT_EQ(index.writeEntry(entry(1, 1, 0, 415)), RtspLib::RET_OK);
    EXPECT_EQ(index.writeEntry(entry(2, 2, 415, 24)), RtspLib::RET_OK);
    EXPECT_EQ(index.writeEntry(entry(3, 2, 439, 1004)), RtspLib::RET_OK);
    ASSERT_TRUE(index.close());

    const std::string bytes = vtest::readFile("clip.idx");
    ASSERT_EQ(bytes.size(), 104u);
    EXPECT_EQ(bytes.substr(0, 20), headerBytes(1, 0, 37));
    EXPECT_EQ(bytes.substr(20, 28), entryBytes(1, 1, 0, 415));
    EXPECT_EQ(bytes.substr(76, 28), entryBytes(3, 2, 439, 1004));
    EXPECT_EQ(CIndexFile::entryOffset(3), 76u);
    EXPECT_EQ(log.levels("Success writing index file header! 0 37"), std::vector<int>{0});
    EXPECT_EQ(log.count("index file repaired!"), 0);
}

TEST_F(IndexFileTest, FirstPictureAheadOfTheHeaderGetsAPlaceholder)
{
    ASSERT_EQ(index.create("clip.idx"), 0);
    EXPECT_EQ(index.writeEntry(entry(1, 1, 0, 30)), RtspLib::RET_OK);
    EXPECT_EQ(vtest::readFile("clip.idx"), headerBytes(1, 0, 58) + entryBytes(1, 1, 0, 30));
    EXPECT_EQ(log.levels("index file repaired!"), std::vector<int>{10});

    // The sink's header, written with the first chunk, replaces the placeholder.
    EXPECT_EQ(index.writeHeader(0, 37), RtspLib::RET_OK);
    EXPECT_EQ(index.writeEntry(entry(2, 2, 67, 20)), RtspLib::RET_OK);
    ASSERT_TRUE(index.close());
    EXPECT_EQ(vtest::readFile("clip.idx"),
              headerBytes(1, 0, 37) + entryBytes(1, 1, 0, 30) + entryBytes(2, 2, 67, 20));
}

TEST_F(IndexFileTest, EveryEntryKeepsItsOwnOffset)
{
    struct Row {
        const char* name;
        std::vector<uint64_t> frames;
        std::string expectedLine;
        int expectedLevel;
        size_t expectedSize;
    };
    const Row rows[] = {
        {"gap in the first ten", {1, 3, 4}, "Error index file pointer! -> filePosIndex=48, pos=76", 0,
         132},
        {"gap after ten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
         "Error index file pointer! -> filePosIndex=328, pos=356", 30, 384},
        {"frame written twice", {1, 2, 2}, "Error index file pointer! -> filePosIndex=76, pos=48", 0,
         76},
        {"first frame again", {1, 2, 1},
         "Error index first frame after repair! -> first frame filePosIndex=76, pos=20", 0, 76},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture rowLog;
        CIndexFile file(rowLog.handler());
        ASSERT_EQ(file.create("clip.idx"), 0);
        ASSERT_EQ(file.writeHeader(0, 37), RtspLib::RET_OK);
        for (uint64_t frame : row.frames)
            EXPECT_EQ(file.writeEntry(entry(frame, 2, frame * 100, 10)), RtspLib::RET_OK);
        ASSERT_TRUE(file.close());

        EXPECT_EQ(rowLog.levels(row.expectedLine), std::vector<int>{row.expectedLevel});
        const std::string bytes = vtest::readFile("clip.idx");
        ASSERT_EQ(bytes.size(), row.expectedSize);
        // Whatever went wrong before, the last entry sits at its own offset.
        const uint64_t last = row.frames.back();
        EXPECT_EQ(bytes.substr(CIndexFile::entryOffset(last), 28),
                  entryBytes(last, 2, last * 100, 10));
    }
}

TEST_F(IndexFileTest, NothingOpenWritesAndReadsNothing)
{
    CIndexHeader header;
    CIndexEntry read;
    EXPECT_EQ(index.writeHeader(0, 37), RtspLib::RET_INDEX_WRITE);
    EXPECT_EQ(index.writeEntry(entry(1)), RtspLib::RET_INDEX_WRITE);
    EXPECT_EQ(index.readHeader(header), RtspLib::RET_INDEX_READ);
    EXPECT_EQ(index.readEntry(1, read), RtspLib::RET_INDEX_READ);
    EXPECT_EQ(log.levels("Error -> no index file opened"), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_NE(index.openForReading("missing.idx"), 0);
}

TEST_F(IndexFileTest, ReaderChecksVersionAndLength)
{
    struct Row {
        const char* name;
        std::string bytes;
        int expected;
        std::string expectedLine;
    };
    const Row rows[] = {
        {"version 1", headerBytes(1, 0, 37), RtspLib::RET_OK, ""},
        {"version 2", headerBytes(2, 0, 37), RtspLib::RET_INDEX_VERSION,
         "Error index file version! file version is 2, expected version is 1"},
        {"short header", headerBytes(1, 0, 37).substr(0, 12), RtspLib::RET_INDEX_READ,
         "Error reading index header!"},
        {"empty file", "", RtspLib::RET_INDEX_READ, "Error reading index header!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(vtest::writeFile("clip.idx", row.bytes));
        LogCapture rowLog;
        CIndexFile file(rowLog.handler());
        ASSERT_EQ(file.openForReading("clip.idx"), 0);
        CIndexHeader header;
        EXPECT_EQ(file.readHeader(header), row.expected);
        if (row.expectedLine.empty()) {
            EXPECT_TRUE(rowLog.lines().empty());
            EXPECT_EQ(header.length, 37u);
        } else {
            EXPECT_EQ(rowLog.levels(row.expectedLine), std::vector<int>{0});
        }
    }
}

TEST_F(IndexFileTest, ReaderTakesTheEntryAtTheFramesOffset)
{
    ASSERT_TRUE(vtest::writeFile("clip.idx", headerBytes(1, 0, 37) + entryBytes(1, 1, 0, 415) +
                                                 entryBytes(2, 2, 415, 24) +
                                                 entryBytes(7, 3, 900, 31)));
    ASSERT_EQ(index.openForReading("clip.idx"), 0);

    CIndexEntry read;
    EXPECT_EQ(index.readEntry(2, read), RtspLib::RET_OK);
    EXPECT_EQ(read.frameNumber, 2u);
    EXPECT_EQ(read.filePosVideo, 415u);
    EXPECT_EQ(log.levels("frameNumberRead=2, pictureType=2, filePosVideo=415, fpacketLength=24"),
              std::vector<int>{30});

    // Another frame number where entry 3 should be: logged, and used all the same.
    EXPECT_EQ(index.readEntry(3, read), RtspLib::RET_OK);
    EXPECT_EQ(read.frameNumber, 7u);
    EXPECT_EQ(read.pictureType, 3);
    EXPECT_EQ(read.fpacketLength, 31u);
    EXPECT_EQ(log.levels("Missmatch framenumber read! --> read=7, requested=3"),
              std::vector<int>{0});

    EXPECT_EQ(index.readEntry(4, read), RtspLib::RET_INDEX_READ);
    EXPECT_EQ(index.readEntry(0, read), RtspLib::RET_INDEX_READ);
    // Numbers whose offset would wrap around, one of them onto the header's bytes.
    EXPECT_EQ(index.readEntry(658812288346769701u, read), RtspLib::RET_INDEX_READ);
    EXPECT_EQ(CIndexFile::entryOffset(658812288346769701u), 4u);
    EXPECT_EQ(index.readEntry(UINT64_MAX, read), RtspLib::RET_INDEX_READ);
    EXPECT_EQ(log.levels("Error reading index entry!"), (std::vector<int>{0, 0, 0, 0}));
}
