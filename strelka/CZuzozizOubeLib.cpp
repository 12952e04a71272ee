/*
 * Turns every call on the facade into a call on one of three objects shared by the whole library:
 * the live stream controller, the background stream start and the file player slot. The facade
 * object itself matters only through its address, the key under which the constructor registers
 * its log record and later calls look it up. Calls that answer a return code run inside guarded,
 * which swaps an exception for a code chosen per call. Destruction has a fixed order: pending
 * start, streams, player, recordings still closing, and the log record last.
 */
#include "strelka/CZuzozizOubeLib.h"

#include "strelka/CAsyncStreamStart.h"
#include "strelka/CFilePlayerSlot.h"
#include "strelka/CLive555RtspClientCtrl.h"
#include "strelka/CLogHandlerTable.h"
#include "strelka/CRecordingCloser.h"

#include <exception>

// Every member catches what its work throws: no exception crosses into a caller.

namespace RtspLib {

namespace {

// State of the whole library, made on first use and kept while the library is loaded: a
// caller may still hold a facade when the process ends.
CFilePlayerSlot& playerSlot()
{
    // Held by a pointer that is never deleted, so no destructor runs at process exit. The language
    // runs this initialisation once even when several threads arrive together.
    static CFilePlayerSlot* slot = new CFilePlayerSlot;
    return *slot;
}

CAsyncStreamStart& asyncStart()
{
    static CAsyncStreamStart* start = new CAsyncStreamStart;
    return *start;
}

// The cast checks nothing, so work handed to guarded must answer only numbers that are valid
// codes.
_eRetCodes retCode(int value)
{
    return static_cast<_eRetCodes>(value);
}

// Runs work, whose result must convert to int, and answers onException for whatever it throws. The
// fallback differs on purpose between calls: a throwing toggleDecoding answers RET_NO_STREAM, a
// throwing recordingStop RET_OK.
template <typename Work>
_eRetCodes guarded(_eRetCodes onException, Work work)
{
    try {
        return retCode(work());
    } catch (...) {
        return onException;
    }
}

} // namespace

CZuzozizOubeLib::CZuzozizOubeLib()
{
    // Construction succeeds even when a step throws; the steps after it are then skipped. If the
    // registration throws, the controller keeps the log handler it had, and the player slot is
    // made by the first call that needs it.
    try {
        CLogHandler* record = CLogHandlerTable::registerInstance(this);
        CLive555RtspClientCtrl::instance()->setLogHandler(record);
        playerSlot();
    } catch (...) {
    }
}

CZuzozizOubeLib::~CZuzozizOubeLib()
{
    try {
        // No start may report after this: it is cancelled and waited for first.
        asyncStart().cancelAndJoin();
        CLive555RtspClientCtrl::teardown();
        playerSlot().closePlayer();
    } catch (...) {
    }
    // The files of recordings still being closed log nothing through a record that goes now.
    CRecordingCloser::forget(CLogHandlerTable::lookup(this));
    // Last, and outside the try: the lookup above needs the record, forget must have returned
    // before the record goes, and it is removed even when stopping something threw.
    CLogHandlerTable::unregisterInstance(this);
}

CZuzozizOubeLib& CZuzozizOubeLib::operator=(const CZuzozizOubeLib&)
{
    return *this;
}

void CZuzozizOubeLib::setLogCallback(_cbLog callback, void* user)
{
    // Without a record, for instance when the registration failed in the constructor, the callback
    // is dropped silently.
    if (CLogHandler* record = CLogHandlerTable::lookup(this))
        record->set(callback, user);
}

uint64_t CZuzozizOubeLib::streamingStart(const char* url, _cbFrame frameCallback,
                                         void* frameUser, bool splitFields, bool asynchronous,
                                         _cbStatus statusCallback, void* statusUser)
{
    try {
        // All three conditions are needed: an asynchronous request with a null callback or a null
        // user value takes the synchronous path below and blocks its caller. A refusal is reported
        // on the calling thread, before this method returns, and the 0 answered here says nothing
        // about success.
        if (asynchronous && statusCallback && statusUser) {
            if (!asyncStart().start(url, frameCallback, frameUser, splitFields, statusCallback,
                                    statusUser))
                statusCallback(statusUser, STATUS_REFUSED, nullptr);
            return 0;
        }
        return CLive555RtspClientCtrl::instance()->connectToUrl(url, frameCallback, frameUser,
                                                                splitFields);
    } catch (...) {
        return 0;
    }
}

_eRetCodes CZuzozizOubeLib::streamingStop(uint64_t streamId)
{
    // The answer is RET_OK even for an exception, so it does not tell whether a stream was
    // stopped. One instance() result serves both the lookup and the shutdown, so an id is not
    // resolved in one controller and used on another.
    return guarded(RET_OK, [&] {
        const auto controller = CLive555RtspClientCtrl::instance();
        controller->shutdownStream(controller->lookup(streamId));
        return RET_OK;
    });
}

_eRetCodes CZuzozizOubeLib::toggleDecoding(uint64_t streamId, bool on)
{
    return guarded(RET_NO_STREAM, [&] {
        return CLive555RtspClientCtrl::instance()->toggleDecoding(streamId, on);
    });
}

_eRetCodes CZuzozizOubeLib::recordingStart(uint64_t streamId, const char* fileName)
{
    return guarded(RET_RECORD_OPEN, [&] {
        const auto controller = CLive555RtspClientCtrl::instance();
        // 0 is what a failed or asynchronous start answers, so it is turned into RET_NO_STREAM
        // without asking the controller.
        const auto client = streamId != 0 ? controller->lookup(streamId) : nullptr;
        return client ? controller->recordingStart(client, fileName) : RET_NO_STREAM;
    });
}

_eRetCodes CZuzozizOubeLib::recordingStop(uint64_t streamId)
{
    return guarded(RET_OK, [&] {
        const auto controller = CLive555RtspClientCtrl::instance();
        const auto client = streamId != 0 ? controller->lookup(streamId) : nullptr;
        return client ? controller->recordingStop(client) : RET_NO_STREAM;
    });
}

_eRetCodes CZuzozizOubeLib::qosStartMeasurement(uint64_t streamId)
{
    return guarded(RET_EXCEPTION, [&] {
        return CLive555RtspClientCtrl::instance()->qosStartMeasurement(streamId);
    });
}

_eRetCodes CZuzozizOubeLib::qosTraceResult(uint64_t streamId)
{
    return guarded(RET_OK, [&] {
        return CLive555RtspClientCtrl::instance()->qosTraceResult(streamId);
    });
}

_eRetCodes CZuzozizOubeLib::playFileOpen(const char* fileName, _cbFrame frameCallback,
                                         void* frameUser, _cbStatus statusCallback,
                                         void* statusUser, bool splitFields)
{
    // The player gets the log record of the instance that opens the file, while the controller
    // logs to the one set by the latest constructor.
    return guarded(RET_FILE_OPEN, [&] {
        return playerSlot().playFileOpen(fileName, frameCallback, frameUser, statusCallback,
                                         statusUser, splitFields,
                                         CLogHandlerTable::lookup(this));
    });
}

_eRetCodes CZuzozizOubeLib::playFilePlaySequence(uint64_t startFrame, uint64_t stopFrame,
                                                 bool loop)
{
    // This and the playFile calls below use nothing of the instance, so any instance can steer a
    // file that another one opened.
    return guarded(RET_EXCEPTION, [&] {
        return playerSlot().playFilePlaySequence(startFrame, stopFrame, loop);
    });
}

_eRetCodes CZuzozizOubeLib::playFilePause()
{
    return guarded(RET_EXCEPTION, [] { return playerSlot().playFilePause(); });
}

_eRetCodes CZuzozizOubeLib::playFileResume()
{
    return guarded(RET_EXCEPTION, [] { return playerSlot().playFileResume(); });
}

_eRetCodes CZuzozizOubeLib::playFileSeek(uint64_t frame)
{
    return guarded(RET_EXCEPTION, [&] { return playerSlot().playFileSeek(frame); });
}

_eRetCodes CZuzozizOubeLib::playFileSpeed(double speed)
{
    return guarded(RET_EXCEPTION, [&] { return playerSlot().playFileSpeed(speed); });
}

_eRetCodes CZuzozizOubeLib::playFileNextPicture()
{
    return guarded(RET_EXCEPTION, [] { return playerSlot().playFileNextPicture(); });
}

_eRetCodes CZuzozizOubeLib::playFilePreviousPicture()
{
    return guarded(RET_EXCEPTION, [] { return playerSlot().playFilePreviousPicture(); });
}

_eRetCodes CZuzozizOubeLib::playFileStop()
{
    return guarded(RET_EXCEPTION, [] { return playerSlot().playFileStop(); });
}

} // namespace RtspLib
