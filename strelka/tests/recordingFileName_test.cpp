#include "strelka/recordingFileName.h"

#include <gtest/gtest.h>

TEST(RecordingFileName, OnlyALowerCaseH264ExtensionRecords)
{
    struct Row {
        const char* name;
        bool accepted;
        const char* index;
    };
    const Row rows[] = {
        {"Competitor07.h264", true, "Competitor07.idx"},
        {"C:/rink/seg.1/Competitor07.h264", true, "C:/rink/seg.1/Competitor07.idx"},
        {"clip.H264", false, "clip.idx"},
        {"clip.mp4", false, "clip.idx"},
        {"clip.h264.mp4", false, "clip.h264.idx"},
        {"h264", true, "idx"},
        {"clip", false, "idx"},
        {"seg.1/clip", false, "seg.idx"},
        {"clip.", false, "clip.idx"},
        {"", false, "idx"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(recordingFileName::hasH264Extension(row.name), row.accepted);
        EXPECT_EQ(recordingFileName::indexFileName(row.name), row.index);
    }
}

TEST(RecordingFileName, EightBitNamesReachTheSystemAsUtf8)
{
    EXPECT_EQ(recordingFileName::osPath("Z\xFCrich.h264"), "Z\xC3\xBCrich.h264");
    EXPECT_EQ(recordingFileName::osPath("plain.h264"), "plain.h264");
}
