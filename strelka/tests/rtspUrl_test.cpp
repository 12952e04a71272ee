#include "strelka/rtspUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(RtspUrl, PasswordIsMaskedAndNothingElse)
{
    struct Row {
        const char* url;
        const char* logged;
    };
    const Row rows[] = {
        {"rtsp://10.0.0.5:554/stream1", "rtsp://10.0.0.5:554/stream1"},
        {"rtsp://admin:cube@10.0.0.5/stream1", "rtsp://admin:****@10.0.0.5/stream1"},
        {"rtsp://admin:p@ss:w@10.0.0.5:554/", "rtsp://admin:****@10.0.0.5:554/"},
        {"rtsp://admin@10.0.0.5/stream1", "rtsp://admin@10.0.0.5/stream1"},
        {"rtsp://admin:secret@host", "rtsp://admin:****@host"},
        {"rtsp://host/path?user=a:b@c", "rtsp://host/path?user=a:b@c"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(rtspUrl::masked(row.url), row.logged);
    }
}

TEST(RtspUrl, OtherMessagesLoseThePasswordToo)
{
    const std::string url = "rtsp://admin:cube7@10.0.0.5/stream1";
    EXPECT_EQ(rtspUrl::withoutPassword("Could not open rtsp://admin:cube7@10.0.0.5/stream1 (cube7)",
                                       url),
              "Could not open rtsp://admin:****@10.0.0.5/stream1 (****)");
    EXPECT_EQ(rtspUrl::withoutPassword("Not Found (404)", "rtsp://10.0.0.5/stream1"),
              "Not Found (404)");
}

} // namespace
