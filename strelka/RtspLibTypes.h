#pragma once

// The enumerations and callbacks that Strelka's callers see. The numbers are fixed: the replay
// plug-ins and the RTSP cutter compare against them.

#include <cstdarg>
#include <cstdint>

namespace RtspLib {

enum _eRetCodes {
    RET_OK = 0,
    RET_EXCEPTION = 1,
    RET_API_TIMEOUT = 2,
    RET_INDEX_VERSION = 3,
    // Only the index writer uses it; the facade never returns it.
    RET_INDEX_WRITE = 4,
    RET_INDEX_READ = 5,
    RET_FILE_OPEN = 6,
    RET_NO_PLAYER = 7,
    RET_NOT_PAUSED = 8,
    RET_RECORD_OPEN = 9,
    RET_BAD_EXTENSION = 10,
    RET_NOT_SINGLE_FRAME = 12,
    RET_NO_PICTURE = 13,
    RET_NO_STREAM = 14,
    RET_BAD_SEQUENCE = 15,
};

enum _eSTATUS_MSG {
    STATUS_CLOSED = 1,
    STATUS_PAUSED = 2,
    STATUS_PLAYING = 3,
    STATUS_FRAMERATE = 5,
    STATUS_STARTED = 6,
    STATUS_REFUSED = 7,
};

// Valid only during the status callback.
union _uStatusVal {
    double frameRate;
    uint64_t streamId;
};

enum _eSCANNING_TYPE {
    SCAN_UNKNOWN = 0,
    SCAN_PROGRESSIVE = 1,
    // An interlaced frame delivered whole.
    SCAN_INTERLACED = 2,
    // Field pictures, only when the caller asked for split fields: the even rows, the odd rows.
    SCAN_FIELD_TOP = 3,
    SCAN_FIELD_BOTTOM = 4,
};

// FFmpeg's numbering of coded picture types; anything else is passed as PIC_NONE.
enum _eAVPictureType {
    PIC_NONE = 0,
    PIC_I = 1,
    PIC_P = 2,
    PIC_B = 3,
    PIC_S = 4,
    PIC_SI = 5,
    PIC_SP = 6,
    PIC_BI = 7,
};

// One decoded picture as 32-bit BGRA, rows of `stride` bytes, top row first. The buffer
// belongs to the library and is valid only until the callback returns.
typedef void (*_cbFrame)(void* user, unsigned char* picture, int stride, int width, int height,
                         _eSCANNING_TYPE scanningType, _eAVPictureType pictureType,
                         uint64_t frameNumber);

// `status` is null where the message carries no value.
typedef void (*_cbStatus)(void* user, _eSTATUS_MSG message, _uStatusVal* status);

// One log line as a printf-style format and its arguments; the callee formats it during the
// call. The library passes its lines as finished text behind the format "%s", so a '%' in a
// line (a URL, a file name) is never read as a conversion.
typedef void (*_cbLog)(void* user, int level, const char* format, va_list arguments);

} // namespace RtspLib
