#include "strelka/CRecordingChunker.h"

#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kStartCode("\0\0\0\1", 4);

std::string unit(const std::string& payload)
{
    return kStartCode + payload;
}

struct Cut {
    uint64_t position;
    std::string bytes;

    bool operator==(const Cut& other) const
    {
        return position == other.position && bytes == other.bytes;
    }
};

std::ostream& operator<<(std::ostream& out, const Cut& cut)
{
    out << "{" << cut.position << ":";
    for (unsigned char c : cut.bytes)
        out << " " << static_cast<int>(c);
    return out << "}";
}

struct File {
    explicit File(const std::string& bytes)
    {
        EXPECT_TRUE(vtest::writeFile("recording.h264", bytes));
        handle = std::fopen("recording.h264", "rb");
        EXPECT_NE(handle, nullptr);
    }
    ~File()
    {
        if (handle)
            std::fclose(handle);
    }
    FILE* handle = nullptr;
};

// Every chunk up to `bound`, the chunker started at `from`; `last` tells how the cutting ended.
std::vector<Cut> cutFrom(CRecordingChunker& chunker, FILE* file, uint64_t from, uint64_t bound,
                         CRecordingChunker::Cut* last = nullptr)
{
    chunker.start(file, from);
    std::vector<Cut> cuts;
    CRecordingChunker::Chunk chunk;
    CRecordingChunker::Cut result;
    while ((result = chunker.next(chunk, bound)) == CRecordingChunker::Cut::Chunk)
        cuts.push_back({chunk.position, std::string(chunk.data, chunk.data + chunk.size)});
    if (last)
        *last = result;
    return cuts;
}

struct Row {
    const char* name;
    std::vector<std::string> chunks;
};

// Each row's file is its chunks run together; reading it must give them back.
const Row kRows[] = {
    {"units behind start codes", {unit("\x65\xAA\xBB"), unit("\x41\xCC"), unit("\x41")}},
    {"an empty unit", {unit("\x65\xAA"), unit(""), unit("\x41\xCC")}},
    {"empty units at the end", {unit("\x41"), unit(""), unit("")}},
    {"only an empty unit", {unit("")}},
    {"a unit ending in zeros", {unit(std::string("\x41\x9A\x00\x00", 4)), unit("\x41")}},
    {"three-byte start codes stay inside a unit",
     {unit(std::string("\x41\xAA\x00\x00\x01\x65", 6)), unit("\x41")}},
    {"bytes before the first start code", {"\xAA\xBB", unit("\x41")}},
    {"no start code", {"\xAA\xBB\xCC\xDD\xEE"}},
    {"the file ends mid-unit", {unit("\x65\xAA"), unit("\x41\x9A\x02")}},
    {"the file ends inside a start code", {unit(std::string("\x41\xAA\x00\x00\x00", 5))}},
    {"a unit larger than many blocks",
     {unit("\x65" + std::string(200000, '\xFF')), unit(std::string(70000, '\x7F')), unit("\x41")}},
    {"an empty file", {}},
};

} // namespace

// The read thread cuts the recording from where it is to the end of the file, a block at a time:
// the chunks come back as written, wherever the blocks split a start code.
TEST(RecordingChunker, ReadingOnGivesTheChunksAsWritten)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        std::string bytes;
        std::vector<Cut> expected;
        for (const std::string& chunk : row.chunks) {
            expected.push_back({bytes.size(), chunk});
            bytes += chunk;
        }
        File file(bytes);
        for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7},
                             CRecordingChunker::kDefaultBlock}) {
            SCOPED_TRACE(block);
            CRecordingChunker chunker(block);
            CRecordingChunker::Cut last;
            EXPECT_EQ(cutFrom(chunker, file.handle, 0, CRecordingChunker::kNoBound, &last),
                      expected);
            EXPECT_EQ(last, CRecordingChunker::Cut::End);
            EXPECT_TRUE(chunker.atEnd());
            EXPECT_EQ(chunker.position(), bytes.size());
        }
    }
}

// A seek cuts a group from an index position up to the next group's position, then the read
// thread goes on with the same chunker: together they cut the file as reading on from the seek's
// start does, whichever chunk boundaries start and bound are, and whoever moved the file between.
TEST(RecordingChunker, ASeekAndTheReadingAfterItCutAsReadingOnDoes)
{
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        std::string bytes;
        std::vector<uint64_t> boundaries{0};
        for (const std::string& chunk : row.chunks) {
            bytes += chunk;
            boundaries.push_back(bytes.size());
        }
        File file(bytes);
        for (size_t block : {size_t{3}, CRecordingChunker::kDefaultBlock}) {
            SCOPED_TRACE(block);
            for (size_t s = 0; s < boundaries.size(); ++s) {
                CRecordingChunker whole(block);
                const std::vector<Cut> readingOn =
                    cutFrom(whole, file.handle, boundaries[s], CRecordingChunker::kNoBound);
                for (size_t e = s; e < boundaries.size(); ++e) {
                    SCOPED_TRACE(testing::Message() << "from " << boundaries[s] << " to "
                                                    << boundaries[e]);
                    CRecordingChunker chunker(block);
                    CRecordingChunker::Cut last;
                    std::vector<Cut> cuts =
                        cutFrom(chunker, file.handle, boundaries[s], boundaries[e], &last);
                    EXPECT_EQ(last, CRecordingChunker::Cut::End);
                    EXPECT_EQ(chunker.position(), boundaries[e]);
                    // Someone else reads the file meanwhile, as the seek reads the index's
                    // parameter sets.
                    std::rewind(file.handle);
                    CRecordingChunker::Chunk chunk;
                    while (chunker.next(chunk) == CRecordingChunker::Cut::Chunk)
                        cuts.push_back(
                            {chunk.position, std::string(chunk.data, chunk.data + chunk.size)});
                    EXPECT_EQ(cuts, readingOn);
                }
            }
        }
    }
}

// A seek's bound comes from the index: a bound past the end of the file is a failed read, never a
// shorter group.
TEST(RecordingChunker, ABoundPastTheEndOfTheFileFails)
{
    File file(unit("\x65\xAA") + unit("\x41"));
    CRecordingChunker chunker;
    CRecordingChunker::Cut last;
    const std::vector<Cut> cuts = cutFrom(chunker, file.handle, 0, 100, &last);
    EXPECT_EQ(last, CRecordingChunker::Cut::ReadFailed);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].bytes, unit("\x65\xAA"));
    EXPECT_FALSE(chunker.atEnd());
}
