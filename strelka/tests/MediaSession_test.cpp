#include "strelka/MediaSession.h"

#include "strelka/CLive555UsageEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct EnvDeleter {
    void operator()(CLive555UsageEnv* env) const { env->reclaim(); }
};

struct SessionDeleter {
    void operator()(MediaSession* session) const { MediaSession::close(session); }
};

class SessionDescriptionTest : public testing::Test {
protected:
    std::unique_ptr<MediaSession, SessionDeleter> parse(const std::string& sdp)
    {
        return std::unique_ptr<MediaSession, SessionDeleter>(MediaSession::createNew(*env, sdp));
    }

    std::unique_ptr<CLive555UsageEnv, EnvDeleter> env{CLive555UsageEnv::createNew(nullptr)};
};

TEST_F(SessionDescriptionTest, EncoderSessionListsItsMediaInOrder)
{
    auto session = parse("v=0\r\n"
                         "o=- 1 1 IN IP4 10.0.0.5\r\n"
                         "s=Teradek\r\n"
                         "a=range:npt=0-\r\n"
                         "m=video 0 RTP/AVP 96\r\n"
                         "a=rtpmap:96 h264/90000\r\n"
                         "a=fmtp:96 packetization-mode=1; "
                         "Sprop-Parameter-Sets=Z0IAKeKQ,aM4xsg==\r\n"
                         "m=audio 0 RTP/AVP 97\r\n"
                         "a=rtpmap:97 MPEG4-GENERIC/48000/2\r\n"
                         "a=fmtp:97 streamtype=5;config=1190\r\n");
    ASSERT_TRUE(session);
    ASSERT_EQ(session->subsessions().size(), 2u);
    const MediaSubsession& video = *session->subsessions()[0];
    EXPECT_EQ(video.index(), 0u);
    EXPECT_STREQ(video.mediumName(), "video");
    EXPECT_STREQ(video.codecName(), "H264");
    EXPECT_EQ(video.rtpTimestampFrequency(), 90000u);
    EXPECT_STREQ(video.fmtp_spropparametersets(), "Z0IAKeKQ,aM4xsg==");
    const MediaSubsession& audio = *session->subsessions()[1];
    EXPECT_STREQ(audio.mediumName(), "audio");
    EXPECT_STREQ(audio.codecName(), "MPEG4-GENERIC");
    EXPECT_EQ(audio.attrVal_str("CONFIG"), "1190");
    EXPECT_STREQ(audio.fmtp_spropparametersets(), "");
    EXPECT_FALSE(audio.readSource());
    EXPECT_LE(session->playEndTime() - session->playStartTime(), 0.0);
}

TEST_F(SessionDescriptionTest, StaticPayloadTypesNameTheirCodec)
{
    auto session = parse("v=0\nm=audio 0 RTP/AVP 8\nm=audio 0 RTP/AVP 0\nm=video 0 RTP/AVP 26\n");
    ASSERT_EQ(session->subsessions().size(), 3u);
    EXPECT_STREQ(session->subsessions()[0]->codecName(), "PCMA");
    EXPECT_STREQ(session->subsessions()[1]->codecName(), "PCMU");
    EXPECT_STREQ(session->subsessions()[2]->codecName(), "JPEG");
}

TEST_F(SessionDescriptionTest, PlayRangesGiveTheDuration)
{
    struct Row {
        const char* name;
        const char* sdp;
        double start;
        double end;
        const char* absStart;
    };
    const Row rows[] = {
        {"session range", "v=0\r\na=range:npt=0-10.5\r\nm=video 0 RTP/AVP 96\r\n", 0, 10.5, ""},
        {"media range", "v=0\r\nm=video 0 RTP/AVP 96\r\na=range:npt=2-12\r\n", 2, 12, ""},
        {"live", "v=0\r\na=range:npt=now-\r\nm=video 0 RTP/AVP 96\r\n", 0, 0, ""},
        {"absolute", "v=0\r\na=range:clock=20240301T101500Z-20240301T103000Z\r\n", 0, 0,
         "20240301T101500Z"},
        {"garbage", "v=0\r\na=range:npt=abc-1e400\r\n", 0, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto session = parse(row.sdp);
        ASSERT_TRUE(session);
        EXPECT_DOUBLE_EQ(session->playStartTime(), row.start);
        EXPECT_DOUBLE_EQ(session->playEndTime(), row.end);
        EXPECT_EQ(session->absStartTime(), row.absStart);
    }
}

TEST_F(SessionDescriptionTest, DescriptionWithoutMediaHasNoSubsessions)
{
    auto session = parse("v=0\r\ns=nothing\r\n");
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->hasSubsessions());
}

TEST_F(SessionDescriptionTest, EmptyDescriptionMakesNoSession)
{
    EXPECT_FALSE(parse(""));
    EXPECT_STRNE(env->getResultMsg(), "");
}

TEST_F(SessionDescriptionTest, MalformedLinesAreSkipped)
{
    auto session = parse("v=0\r\nm=video\r\na=rtpmap:\r\na=fmtp:x y\r\na=rtpmap:99999999999 X/1\r\n"
                         "a=fmtp:0 =;;novalue\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264\r\n");
    ASSERT_TRUE(session);
    ASSERT_EQ(session->subsessions().size(), 2u);
    EXPECT_EQ(session->subsessions()[0]->attrVal_str("novalue"), "");
    EXPECT_STREQ(session->subsessions()[1]->codecName(), "H264");
    EXPECT_EQ(session->subsessions()[1]->rtpTimestampFrequency(), 0u);
}

} // namespace
