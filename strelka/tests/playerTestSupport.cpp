#include "strelka/tests/playerTestSupport.h"

#include "strelka/CLive555H264VideoFileSink.h"
#include "strelka/CLive555UsageEnv.h"
#include "strelka/recordingFileName.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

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
    for (const auto& accessUnit : recording.stream.accessUnits) {
        for (const vtest::Bytes& nal : accessUnit)
            whole = whole && source.deliver(nal);
        if (extra == ExtraUnits::EmptyAfterEachPicture)
            whole = whole && source.deliver({});
    }
    const std::string index = recordingFileName::indexFileName(name);
    // A picture's index entry is written just before the picture is queued: a tick on a queue
    // still short of it would make the publisher drop one later.
    whole = whole && vtest::waitFor([&] {
                return sizeOf(index) >= 20 + 28 * recording.lastIndexed &&
                       sink->queuedPictures() >= recording.lastIndexed;
            });
    // Every picture is queued: each tick publishes the lowest one left.
    for (uint64_t n = 0; whole && n < recording.lastIndexed; ++n)
        clock.tick();
    if (sink)
        sink->recordingStop();
    sink.reset();
    env->reclaim();

    for (const Published& picture : frames.pictures())
        recording.live.emplace(picture.frameNumber, picture);
    if (!whole || recording.live.size() != recording.lastIndexed)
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
