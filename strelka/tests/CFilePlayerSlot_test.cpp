/*
 * Exercises CFilePlayerSlot through its playFile calls: with no player, across repeated and failed
 * opens, with a recording open, and while another thread holds the player lock. The fixture makes
 * a new recording for each test and owns the clock, log and recorders handed to the slot, so
 * return codes can be checked together with the status messages and frames that the callbacks
 * received. One table of calls drives both the test without a player and the lock time-out test.
 */
#include "strelka/CFilePlayerSlot.h"

#include "strelka/tests/playerTestSupport.h"
#include "tests/support/tempDir.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <iterator>
#include <thread>
#include <vector>

using strelkatest::FakeClock;
using strelkatest::FrameRecorder;
using vtest::H264StreamOptions;
using strelkatest::LogCapture;
using strelkatest::Recording;
using strelkatest::StatusRecorder;

namespace {

using Messages = std::vector<RtspLib::_eSTATUS_MSG>;

class FilePlayerSlotTest : public testing::Test {
protected:
    void SetUp() override
    {
        // With groups of ten, frame 13 lies inside a group rather than at its start, so the later
        // seek to 13 does not land on a group's first frame.
        H264StreamOptions options;
        options.frames = 30;
        options.gop = 10;
        auto made = strelkatest::recordStream(options);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // recording.
        ASSERT_TRUE(made) << "no recording: is the H.264 encoder missing?";
        recording = *made;
    }

    // Messages pile up in status over successive opens; a test that wants only the latest ones has
    // to clear it first.
    int open(CFilePlayerSlot& slot, const char* name)
    {
        return slot.playFileOpen(name, &FrameRecorder::onFrame, &frames, &StatusRecorder::onStatus,
                                 &status, false, log.handler());
    }

    LogCapture log;
    FakeClock clock;
    FrameRecorder frames;
    StatusRecorder status;
    Recording recording;
};

struct Call {
    const char* name;
    std::function<int(CFilePlayerSlot&)> call;
};

// CallsWithoutAPlayer pairs these entries with its expected codes by index, so adding or moving a
// call here means changing that array too.
const Call kCalls[] = {
    {"play sequence", [](CFilePlayerSlot& s) { return s.playFilePlaySequence(3, 20, true); }},
    {"pause", [](CFilePlayerSlot& s) { return s.playFilePause(); }},
    {"resume", [](CFilePlayerSlot& s) { return s.playFileResume(); }},
    {"seek", [](CFilePlayerSlot& s) { return s.playFileSeek(5); }},
    {"speed", [](CFilePlayerSlot& s) { return s.playFileSpeed(-1.0); }},
    {"next picture", [](CFilePlayerSlot& s) { return s.playFileNextPicture(); }},
    {"previous picture", [](CFilePlayerSlot& s) { return s.playFilePreviousPicture(); }},
    {"stop", [](CFilePlayerSlot& s) { return s.playFileStop(); }},
};

} // namespace

TEST_F(FilePlayerSlotTest, CallsWithoutAPlayer)
{
    CFilePlayerSlot slot(CFilePlayerSlot::kLockWait, clock);
    // Starting, pausing and resuming need a player; the rest have nothing to do.
    const int expected[] = {RtspLib::RET_NO_PLAYER, RtspLib::RET_NO_PLAYER, RtspLib::RET_NO_PLAYER,
                            RtspLib::RET_OK,        RtspLib::RET_OK,        RtspLib::RET_OK,
                            RtspLib::RET_OK,        RtspLib::RET_OK};
    for (size_t i = 0; i < std::size(kCalls); ++i) {
        SCOPED_TRACE(kCalls[i].name);
        EXPECT_EQ(kCalls[i].call(slot), expected[i]);
    }
    EXPECT_TRUE(status.messages().empty());
}

TEST_F(FilePlayerSlotTest, OpenReplacesThePlayer)
{
    CFilePlayerSlot slot(CFilePlayerSlot::kLockWait, clock);
    ASSERT_TRUE(vtest::writeFile("noindex.h264", vtest::readFile("clip.h264")));

    EXPECT_EQ(open(slot, "clip.h264"), RtspLib::RET_OK);
    EXPECT_EQ(open(slot, "clip.h264"), RtspLib::RET_OK);
    // The old recording closes before the new one opens.
    EXPECT_EQ(status.messages(),
              (Messages{RtspLib::STATUS_PAUSED, RtspLib::STATUS_CLOSED, RtspLib::STATUS_PAUSED}));

    // A failed open leaves no player; one that opened the recording closes it again.
    status.clear();
    // CLOSED belongs to the clip being replaced; PAUSED and the second CLOSED come from the copy,
    // which gets as far as opening and then fails on its index.
    EXPECT_EQ(open(slot, "noindex.h264"), RtspLib::RET_INDEX_READ);
    EXPECT_EQ(status.messages(),
              (Messages{RtspLib::STATUS_CLOSED, RtspLib::STATUS_PAUSED, RtspLib::STATUS_CLOSED}));
    EXPECT_EQ(slot.playFilePause(), RtspLib::RET_NO_PLAYER);

    // The failed open left the slot empty, so a player is needed again for the next open to
    // replace.
    ASSERT_EQ(open(slot, "clip.h264"), RtspLib::RET_OK);
    status.clear();
    EXPECT_EQ(open(slot, "missing.h264"), RtspLib::RET_FILE_OPEN);
    // PAUSED arrives although the file can't be opened, so that message alone doesn't mean an open
    // succeeded. No second CLOSED follows, as there was no recording to close.
    EXPECT_EQ(status.messages(), (Messages{RtspLib::STATUS_CLOSED, RtspLib::STATUS_PAUSED}));
    EXPECT_EQ(slot.playFileResume(), RtspLib::RET_NO_PLAYER);
}

TEST_F(FilePlayerSlotTest, CallsReachThePlayer)
{
    CFilePlayerSlot slot(CFilePlayerSlot::kLockWait, clock);
    ASSERT_EQ(open(slot, "clip.h264"), RtspLib::RET_OK);

    EXPECT_EQ(slot.playFileSeek(13), RtspLib::RET_OK);
    EXPECT_EQ(slot.playFileNextPicture(), RtspLib::RET_OK);
    EXPECT_EQ(slot.playFilePreviousPicture(), RtspLib::RET_OK);
    // Seek shows 13, next steps to 14 and previous returns to 13. The list is read without
    // waiting, so each call must have delivered its picture before it returned.
    EXPECT_EQ(frames.frameNumbers(), (std::vector<uint64_t>{13, 14, 13}));
    EXPECT_EQ(slot.playFileSeek(recording.lastIndexed + 1), RtspLib::RET_NOT_SINGLE_FRAME);

    // A sequence starting at 0 is refused, and the refusal doesn't prevent the valid one from 3 to
    // 20 from starting.
    EXPECT_EQ(slot.playFilePlaySequence(0, 5, false), RtspLib::RET_BAD_SEQUENCE);
    EXPECT_EQ(slot.playFilePlaySequence(3, 20, false), RtspLib::RET_OK);
    // These refusals depend on the sequence being active and not paused, so they must stay between
    // its start and the pause below.
    EXPECT_EQ(slot.playFileResume(), RtspLib::RET_NOT_PAUSED);
    EXPECT_EQ(slot.playFileSeek(5), RtspLib::RET_NOT_SINGLE_FRAME);
    EXPECT_EQ(slot.playFileNextPicture(), RtspLib::RET_NOT_SINGLE_FRAME);
    EXPECT_EQ(slot.playFilePreviousPicture(), RtspLib::RET_NOT_SINGLE_FRAME);
    EXPECT_EQ(slot.playFileSpeed(2.0), RtspLib::RET_OK);
    EXPECT_EQ(slot.playFilePause(), RtspLib::RET_OK);
    EXPECT_EQ(slot.playFileResume(), RtspLib::RET_OK);

    status.clear();
    EXPECT_EQ(slot.playFileStop(), RtspLib::RET_OK);
    EXPECT_EQ(status.messages(), Messages{RtspLib::STATUS_CLOSED});
    EXPECT_EQ(slot.playFilePause(), RtspLib::RET_NO_PLAYER);
}

namespace {

// A frame callback that holds the thread showing a picture, and with it the player lock, until
// the test lets it go. On the way it calls back into the slot, as a careless caller might.
class HoldingFrame {
public:
    explicit HoldingFrame(CFilePlayerSlot& slot)
        : m_slot(slot)
    {
    }

    static void onFrame(void* user, unsigned char*, int, int, int, RtspLib::_eSCANNING_TYPE,
                        RtspLib::_eAVPictureType, uint64_t)
    {
        auto* self = static_cast<HoldingFrame*>(user);
        // Called before m_lock is taken, so holding() isn't blocked while this call waits for its
        // time-out. Its result is stored before m_holding is set, so whoever sees holding() return
        // true can read reentered().
        const int reentered = self->m_slot.playFileNextPicture();
        std::unique_lock<std::mutex> guard(self->m_lock);
        self->m_reentered = reentered;
        self->m_holding = true;
        // Waiting gives up m_lock, which lets the test call holding(), reentered() and release().
        // The predicate also covers a release that came before the wait.
        self->m_wake.wait(guard, [self] { return self->m_released; });
    }

    bool holding()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_holding;
    }
    int reentered()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reentered;
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Never set back to false, so later frames pass without being held and a second release
        // does no harm.
        m_released = true;
        m_wake.notify_all();
    }

private:
    CFilePlayerSlot& m_slot;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_holding = false;
    bool m_released = false;
    int m_reentered = -1;
};

} // namespace

// While one call holds the player lock past the wait, every other call answers the time-out
// and changes nothing.
TEST_F(FilePlayerSlotTest, LockTimeOut)
{
    // Kept short because each refused call waits it out: one from the callback, eight from the
    // table and one open make about half a second.
    CFilePlayerSlot slot(std::chrono::milliseconds(50), clock);
    HoldingFrame holder(slot);
    // Opening must not show a picture: onFrame would then block this thread, the one that has to
    // call release().
    ASSERT_EQ(slot.playFileOpen("clip.h264", &HoldingFrame::onFrame, &holder,
                                &StatusRecorder::onStatus, &status, false, log.handler()),
              RtspLib::RET_OK);

    int seekResult = -1;
    // The seek needs its own thread because it stays inside onFrame until released.
    std::thread seeking([&] { seekResult = slot.playFileSeek(13); });
    struct Join {
        HoldingFrame& holder;
        std::thread& thread;
        // Runs on a failed ASSERT too. Releasing must come before joining, or the join would wait
        // forever on the held callback; destroying a thread still joinable would end the program.
        ~Join()
        {
            holder.release();
            thread.join();
        }
    } joinAtEnd{holder, seeking};
    // Without this wait, the calls below could take the lock before the seek does.
    ASSERT_TRUE(vtest::waitFor([&] { return holder.holding(); }));
    // The callback's own call comes on the thread that holds the lock.
    EXPECT_EQ(holder.reentered(), RtspLib::RET_API_TIMEOUT);

    // Drops the message from the open, so the emptiness check covers only the refused calls.
    status.clear();
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.name);
        EXPECT_EQ(call.call(slot), RtspLib::RET_API_TIMEOUT);
    }
    EXPECT_EQ(open(slot, "clip.h264"), RtspLib::RET_API_TIMEOUT);
    EXPECT_TRUE(status.messages().empty());

    holder.release();
    ASSERT_TRUE(vtest::waitFor([&] { return seekResult != -1; }));
    EXPECT_EQ(seekResult, RtspLib::RET_OK);
    // The player that held the lock is still there, unchanged.
    EXPECT_EQ(slot.playFileResume(), RtspLib::RET_OK);
    EXPECT_EQ(slot.playFilePause(), RtspLib::RET_OK);
    // The same stop that timed out in the loop now gets the lock and removes the player, as the
    // last pause confirms.
    EXPECT_EQ(slot.playFileStop(), RtspLib::RET_OK);
    EXPECT_EQ(slot.playFilePause(), RtspLib::RET_NO_PLAYER);
}
