#pragma once

#include "fenrow/dv/dvFile.h"

#include <cstdint>

namespace vvideo {

// The reader's .dv file. It may be opened while the writer still writes the file, and follows
// it: refresh() counts the whole records there are now, so a record still being written is
// never read.
class dvPlayFile : public dvFile {
public:
    dvPlayFile();
    ~dvPlayFile() override;

    // One frame of n bytes into `buffer` from the record at the position, which then moves on by
    // one record; `done` gets n. False without reading when n + 8 exceeds the record size, and
    // false, the position unchanged, when no whole record is there.
    bool read(void* buffer, uint32_t n, uint32_t* done) override;
    // Opens an existing file for unbuffered reading beside a writer. With frameSize 0 the first
    // record tells the frame size (0 in an empty file means 144000); a file whose first record
    // names no DV frame size is refused.
    bool open(const char16_t* name, uint32_t frameSize);
    // One whole record, header included, into data(); false, the position unchanged, when no
    // whole record is there.
    bool readFrame();
    // The last read failed because the system refused it, not for want of a whole record.
    bool readRefused() const { return _refused; }

    // The records in the file now.
    void refresh();
    uint32_t frameCount() const { return _frameCount; }
    // To frame n, kept within 0 and the frame count (the place where the next record will
    // appear); false when nothing is open or the file holds no record.
    bool seekFrame(int64_t n);
    // n within the file as in a loop; 0 for an empty file.
    int64_t loopedFrame(int64_t n) const;
    // n, or the last frame when n lies beyond it.
    int64_t shortedFrame(int64_t n) const;

    // The frame sizes a first record may name: DV at 30 and 25 frames per second, and DV50.
    static bool isDVFrameSize(uint32_t n);

private:
    // A reader needs its frame size: the file's plain open stays out of reach.
    using vcore::file::open;
    bool _readRecord();

    uint32_t _frameCount = 0;
    bool _refused = false;
};

} // namespace vvideo
