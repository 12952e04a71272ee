#pragma once

// The library's one file player and the player lock that serialises every call to it. The
// facade forwards its playFile members here. A call that does not get the lock in time does
// nothing and answers RET_API_TIMEOUT; a call without a player answers as each member says.

#include "strelka/CFfmpegFile.h"
#include "strelka/CPublisherClock.h"
#include "strelka/RtspLibTypes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CLogHandler;

class CFilePlayerSlot {
public:
    static constexpr std::chrono::milliseconds kLockWait{10000};

    // `clock` is not owned and must outlive the slot.
    explicit CFilePlayerSlot(std::chrono::milliseconds lockWait = kLockWait,
                             CPublisherClock& clock = CPublisherClock::system(),
                             const CFfmpegFileTuning& tuning = {});
    // Deletes the player, if any.
    ~CFilePlayerSlot();
    CFilePlayerSlot(const CFilePlayerSlot&) = delete;
    CFilePlayerSlot& operator=(const CFilePlayerSlot&) = delete;

    // Replaces the player by a new one on the recording; a failed open leaves none.
    // `logHandler` is the calling instance's record: not owned, it must outlive the player.
    int playFileOpen(const char* fileName, RtspLib::_cbFrame frameCallback, void* frameUser,
                     RtspLib::_cbStatus statusCallback, void* statusUser, bool splitFields,
                     CLogHandler* logHandler);
    int playFilePlaySequence(uint64_t start, uint64_t stop, bool loop);
    int playFilePause();
    int playFileResume();
    // A single-frame seek: shows the picture, after clearing the queue and dropping what came
    // before it, in single-frame mode only.
    int playFileSeek(uint64_t frame);
    int playFileSpeed(double speed);
    int playFileNextPicture();
    int playFilePreviousPicture();
    int playFileStop();
    // Deletes the player, waiting for a running call however long it takes: the library is
    // shutting down. From inside a call of the player it does nothing.
    void closePlayer();

private:
    // Runs `call` on the player under the lock; `withoutPlayer` is the answer when there is none.
    template <typename Call>
    int withPlayer(int withoutPlayer, Call call);
    // Holds the player lock for one call, if it came in time.
    class Guard {
    public:
        explicit Guard(CFilePlayerSlot& slot);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        bool locked() const { return m_locked; }

    private:
        CFilePlayerSlot& m_slot;
        const bool m_locked;
    };

    const std::chrono::milliseconds m_lockWait;
    CPublisherClock& m_clock;
    const CFfmpegFileTuning m_tuning;
    std::timed_mutex m_lock;
    // The thread that holds the lock: a frame or status callback that calls back in on it
    // can never get the lock.
    std::atomic<std::thread::id> m_owner{};
    std::unique_ptr<CFfmpegFile> m_player;
};
