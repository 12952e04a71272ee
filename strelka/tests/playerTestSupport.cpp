#include "strelka/tests/playerTestSupport.h"

#include "strelka/CLive555H264VideoFileSink.h"
#include "strelka/CLive555UsageEnv.h"
#include "strelka/recordingFileName.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace strelkatest {

namespace {

size_t sizeOf(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
}

} // namespace

std::optional<Recording> recordStream(const vtest::H264StreamOptions& options, const std::string& name,
                                       ExtraUnits extra)
{
    auto made = vtest::makeH264Stream(options);
    if (!made)
        return std::nullopt;
    Recording recording;
    recording.name = name;
    recording.stream = *made;
    // The parser holds the last picture back until a next one begins, which never comes.
    recording.lastIndexed = recording.stream.accessUnits.size() - 1;
    for (uint64_t n = 1; n <= recording.lastIndexed; ++n)
        if (recording.stream.pictureTypes[n - 1] == RtspLib::PIC_I)
            recording.keyFrames.push_back(n);

    LogCapture log;
    FakeClock clock;
    FakeSource source;
    FrameRecorder frames;
    CLive555UsageEnv* env = CLive555UsageEnv::createNew(log.handler());
    std::unique_ptr<CLive555H264VideoFileSink> sink(CLive555H264VideoFileSink::createNew(
        *env, recording.stream.spropParameterSets.c_str(),
        CLive555H264VideoFileSink::kReceiveBufferSize, log.handler(), false, clock));
    bool whole = sink && sink->startPlaying(source, nullptr, nullptr);
    if (whole) {
        sink->setFrameCallback(&FrameRecorder::onFrame, &frames);
        whole = sink->recordingStart(name.c_str()) == RtspLib::RET_OK;
    }
    // The pictures go out as they come, a tick for each queued one, as the publisher would: its
    // queue holds a bounded number. Before the warm-up ends a tick publishes nothing, and no tick
    // ever finds the queue empty, which would make the next one drop a picture.
    const auto publishQueued = [&] {
        for (size_t n = sink->queuedPictures(); n > 0; --n)
            clock.tick();
    };
    // Display order lags decoding order by the B-pictures of a group.
    const size_t lag = static_cast<size_t>(std::max(0, options.bFrames));
    const size_t units = recording.stream.accessUnits.size();
    for (size_t unit = 0; whole && unit < units; ++unit) {
        for (const vtest::Bytes& nal : recording.stream.accessUnits[unit])
            whole = whole && source.deliver(nal);
        if (extra == ExtraUnits::EmptyAfterEachPicture)
            whole = whole && source.deliver({});
        // The units before this one are whole now: their pictures are numbered and decoded.
        const size_t complete = std::min<size_t>(unit > lag ? unit - lag : 0, recording.lastIndexed);
        whole = whole && vtest::waitFor([&] {
                    return frames.size() + sink->queuedPictures() >= complete;
                });
        publishQueued();
    }
    // The last pictures of a stream with B-pictures stay in the live decoder, which gives them
    // out only once the pictures after them come.
    const size_t shownLive = recording.lastIndexed > lag ? recording.lastIndexed - lag : 0;
    whole = whole && vtest::waitFor([&] {
                return frames.size() + sink->queuedPictures() >= shownLive;
            });
    publishQueued();
    if (sink)
        sink->recordingStop();
    sink.reset();
    env->reclaim();

    for (const Published& picture : frames.pictures())
        recording.live.emplace(picture.frameNumber, picture);
    const std::string index = recordingFileName::indexFileName(name);
    if (!whole || recording.live.size() != shownLive ||
        sizeOf(index) != 20 + 28 * recording.lastIndexed)
        return std::nullopt;
    return recording;
}

void StatusRecorder::onStatus(void* user, RtspLib::_eSTATUS_MSG message,
                              RtspLib::_uStatusVal* value)
{
    auto* self = static_cast<StatusRecorder*>(user);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_messages.push_back(message);
    if (message == RtspLib::STATUS_FRAMERATE && value)
        self->m_frameRates.push_back(value->frameRate);
}

std::vector<RtspLib::_eSTATUS_MSG> StatusRecorder::messages() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
}

std::vector<double> StatusRecorder::frameRates() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frameRates;
}

void StatusRecorder::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_messages.clear();
    m_frameRates.clear();
}

bool patchFile(const std::string& path, uint64_t offset, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    const bool done = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && done;
}

std::string littleEndian(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

void FilePlayerTest::record(const vtest::H264StreamOptions& options, ExtraUnits extra)
{
    auto made = recordStream(options, "clip.h264", extra);
    ASSERT_TRUE(made) << "no recording: is the H.264 encoder missing?";
    recording = *made;
}

void FilePlayerTest::open(bool splitFields, const CFfmpegFile::Tuning& tuning)
{
    player = std::make_unique<CFfmpegFile>(log.handler(), splitFields, clock, tuning);
    player->setCallbacks(&FrameRecorder::onFrame, &frames, &StatusRecorder::onStatus, &status);
    ASSERT_EQ(player->playFileOpen(recording.name.c_str()), RtspLib::RET_OK);
}

bool FilePlayerTest::tickUntil(size_t count)
{
    return vtest::waitFor([&] {
        clock.tick();
        return frames.size() >= count;
    });
}

void FilePlayerTest::tickWhenFull()
{
    EXPECT_TRUE(vtest::waitFor([&] { return player->queuedFrames() >= player->readAheadLimit(); }));
    clock.tick();
}

bool FilePlayerTest::tickWhenFullUntil(size_t count)
{
    // A loop may spend a tick on a frame it has not decoded; never more than a few.
    for (size_t ticks = 0; frames.size() < count && ticks < 2 * count + 10; ++ticks) {
        if (!vtest::waitFor([&] { return player->queuedFrames() >= player->readAheadLimit(); }))
            return false;
        clock.tick();
    }
    return frames.size() >= count;
}

std::vector<uint64_t> FilePlayerTest::numbersFrom(size_t first) const
{
    const std::vector<uint64_t> all = frames.frameNumbers();
    return first < all.size() ? std::vector<uint64_t>(all.begin() + first, all.end())
                              : std::vector<uint64_t>{};
}

bool FilePlayerTest::matchesLive() const
{
    for (const Published& picture : frames.pictures()) {
        const auto live = recording.live.find(picture.frameNumber);
        if (live == recording.live.end() || live->second.pixels != picture.pixels)
            return false;
    }
    return true;
}

} // namespace strelkatest
