#pragma once

// Strelka's only exported interface. Through it a caller starts and stops live RTSP streams,
// records a stream to an .h264 file with its .idx index, measures reception quality, and plays
// recordings back. Pictures, status changes and log lines come back through the callbacks of
// RtspLibTypes.h.
//
// An instance holds nothing of its own: every instance works on the library's one stream
// controller and its one file player. The most recently constructed instance receives the log
// of the stream machinery; destroying any instance stops every stream and the player.

#include "strelka/RtspLibTypes.h"

#include <cstdint>

#define RTSPLIB_API __attribute__((visibility("default")))

namespace RtspLib {

class RTSPLIB_API CZuzozizOubeLib {
public:
    CZuzozizOubeLib();
    ~CZuzozizOubeLib();
    // A copy would have no log record of its own, yet its destruction would stop everything.
    CZuzozizOubeLib(const CZuzozizOubeLib&) = delete;
    // Copies nothing: there is nothing to copy.
    CZuzozizOubeLib& operator=(const CZuzozizOubeLib& other);

    // Replaces callback and user value together.
    void setLogCallback(_cbLog callback, void* user);

    // The new stream's id, or 0 when it failed. An asynchronous start (with a status callback
    // and user value) answers 0 at once and reports STATUS_STARTED with the id later, from a
    // thread of its own, or STATUS_REFUSED at once when another start is pending. A
    // synchronous start may take up to about a minute.
    uint64_t streamingStart(const char* url, _cbFrame frameCallback, void* frameUser,
                            bool splitFields, bool asynchronous, _cbStatus statusCallback,
                            void* statusUser);
    _eRetCodes streamingStop(uint64_t streamId);
    _eRetCodes toggleDecoding(uint64_t streamId, bool on);
    // `fileName` must end in ".h264"; the index is written beside it with ".idx".
    _eRetCodes recordingStart(uint64_t streamId, const char* fileName);
    _eRetCodes recordingStop(uint64_t streamId);
    _eRetCodes qosStartMeasurement(uint64_t streamId);
    // Writes the report to the log and ends the measurement.
    _eRetCodes qosTraceResult(uint64_t streamId);

    // Every playFile call is serialised with the others; one that waits more than 10 s for
    // its turn answers RET_API_TIMEOUT without effect.
    _eRetCodes playFileOpen(const char* fileName, _cbFrame frameCallback, void* frameUser,
                            _cbStatus statusCallback, void* statusUser, bool splitFields);
    _eRetCodes playFilePlaySequence(uint64_t startFrame, uint64_t stopFrame, bool loop);
    _eRetCodes playFilePause();
    _eRetCodes playFileResume();
    _eRetCodes playFileSeek(uint64_t frame);
    _eRetCodes playFileSpeed(double speed);
    _eRetCodes playFileNextPicture();
    _eRetCodes playFilePreviousPicture();
    _eRetCodes playFileStop();
};

} // namespace RtspLib
