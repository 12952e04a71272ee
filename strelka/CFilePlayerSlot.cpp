/*
 * Runs each transport call on the one player while a timed lock is held, so two threads never work
 * on the player at once. Most calls go through withPlayer, which takes a Guard, tests it and then
 * runs the call; open and stop take the Guard themselves because they replace or delete the
 * player. The holder's thread id is kept beside the lock, so a call that comes back in on the same
 * thread is refused at once rather than after the wait.
 */
#include "strelka/CFilePlayerSlot.h"

#include "platform/sys/debugLog.h"

#include <exception>
#include <new>

CFilePlayerSlot::CFilePlayerSlot(std::chrono::milliseconds lockWait, CPublisherClock& clock,
                                 const CFfmpegFileTuning& tuning)
    : m_lockWait(lockWait)
    , m_clock(clock)
    , m_tuning(tuning)
{
}

CFilePlayerSlot::~CFilePlayerSlot()
{
    // A call still running on another thread finishes first.
    std::lock_guard<std::timed_mutex> guard(m_lock);
    // Deleted here, while the guard still holds the lock; left to member destruction it would go
    // after the unlock.
    m_player.reset();
}

CFilePlayerSlot::Guard::Guard(CFilePlayerSlot& slot)
    : m_slot(slot)
    // Waiting on a lock this thread holds would only stall it: it answers the time-out at once.
    , m_locked(slot.m_owner.load() != std::this_thread::get_id() &&
               slot.m_lock.try_lock_for(slot.m_lockWait))
{
    // Only the holder writes its id, so a thread that finds its own id here really holds the lock.
    if (m_locked)
        m_slot.m_owner = std::this_thread::get_id();
}

CFilePlayerSlot::Guard::~Guard()
{
    if (!m_locked)
        return;
    // Cleared before the unlock: afterwards it could wipe the id the next holder has just stored.
    m_slot.m_owner = std::thread::id();
    m_slot.m_lock.unlock();
}

template <typename Call>
int CFilePlayerSlot::withPlayer(int withoutPlayer, Call call)
{
    // The guard lives until the return, so the player cannot be replaced or deleted during the
    // call.
    const Guard guard(*this);
    if (!guard.locked())
        return RtspLib::RET_API_TIMEOUT;
    return m_player ? call(*m_player) : withoutPlayer;
}

int CFilePlayerSlot::playFileOpen(const char* fileName, RtspLib::_cbFrame frameCallback,
                                  void* frameUser, RtspLib::_cbStatus statusCallback,
                                  void* statusUser, bool splitFields, CLogHandler* logHandler)
{
    const Guard guard(*this);
    if (!guard.locked())
        return RtspLib::RET_API_TIMEOUT;
    // The old player says STATUS_CLOSED to its own callback before the new one opens.
    m_player.reset();
    try {
        m_player = std::make_unique<CFfmpegFile>(logHandler, splitFields, m_clock, m_tuning);
    } catch (const std::bad_alloc&) {
        return RtspLib::RET_FILE_OPEN;
    }
    m_player->setCallbacks(frameCallback, frameUser, statusCallback, statusUser);
    const int result = m_player->playFileOpen(fileName);
    // With the player dropped, later calls answer as if none was opened: pause gives
    // RET_NO_PLAYER, speed gives RET_OK.
    if (result != RtspLib::RET_OK)
        m_player.reset();
    return result;
}

int CFilePlayerSlot::playFilePlaySequence(uint64_t start, uint64_t stop, bool loop)
{
    return withPlayer(RtspLib::RET_NO_PLAYER, [&](CFfmpegFile& player) {
        return player.playFilePlaySequence(start, stop, loop);
    });
}

int CFilePlayerSlot::playFilePause()
{
    return withPlayer(RtspLib::RET_NO_PLAYER,
                      [](CFfmpegFile& player) { return player.playFilePause(); });
}

int CFilePlayerSlot::playFileResume()
{
    return withPlayer(RtspLib::RET_NO_PLAYER,
                      [](CFfmpegFile& player) { return player.playFileResume(); });
}

int CFilePlayerSlot::playFileSeek(uint64_t frame)
{
    return withPlayer(RtspLib::RET_OK, [&](CFfmpegFile& player) {
        try {
            return player.playFileSeek(frame, CFfmpegFile::SEEK_SHOW | CFfmpegFile::SEEK_CLEAR |
                                                  CFfmpegFile::SEEK_TRIM |
                                                  CFfmpegFile::SEEK_TIMING);
        } catch (const std::exception& e) {
            platform::debugLog("strelka", "seek to %llu failed: %s",
                               static_cast<unsigned long long>(frame), e.what());
            // The cast makes both returns of the lambda an int, which its deduced return type
            // requires.
            return static_cast<int>(RtspLib::RET_EXCEPTION);
        }
    });
}

int CFilePlayerSlot::playFileSpeed(double speed)
{
    return withPlayer(RtspLib::RET_OK,
                      [&](CFfmpegFile& player) { return player.playFileSpeed(speed); });
}

int CFilePlayerSlot::playFileNextPicture()
{
    return withPlayer(RtspLib::RET_OK,
                      [](CFfmpegFile& player) { return player.playFileNextPicture(); });
}

int CFilePlayerSlot::playFilePreviousPicture()
{
    return withPlayer(RtspLib::RET_OK,
                      [](CFfmpegFile& player) { return player.playFilePreviousPicture(); });
}

int CFilePlayerSlot::playFileStop()
{
    const Guard guard(*this);
    if (!guard.locked())
        return RtspLib::RET_API_TIMEOUT;
    m_player.reset();
    return RtspLib::RET_OK;
}

void CFilePlayerSlot::closePlayer()
{
    // Here the player's own method may still be on this thread's stack, and locking again would
    // never return.
    if (m_owner.load() == std::this_thread::get_id())
        return;
    m_lock.lock();
    // The player's last status message may call back in: that call answers at once.
    m_owner = std::this_thread::get_id();
    m_player.reset();
    m_owner = std::thread::id();
    m_lock.unlock();
}
