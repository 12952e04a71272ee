#pragma once

#include <cstdint>

struct IMediaSample;

namespace vcore {
class daytime;
}

namespace vvideo {

// One raw DV frame (the DIF blocks as the camera delivers them) and the number it holds. A
// frame knows enough of the DIF layout to paint a neutral grey picture, to peek at the first
// audio samples and to read and write the recording date and time in the subcode.
//
// DIF layout: 12 sequences (625/50, 144000 bytes) or 10 (525/60, 120000 bytes) of 150 blocks
// of 80 bytes: header, 2 subcode, 3 VAUX, then 135 video blocks with an audio block before
// every 15 of them. 50 Mb/s frames (288000 and 240000 bytes) hold two such channels.
//
// A frame owns its buffer and is never copied: its content moves by copyTo.
class dvFrame {
public:
    // The frame number of a frame that holds none.
    static constexpr uint64_t noId = ~0ULL;

    // size bytes (none for 0), copied from `src` when given (borrowed, size bytes long).
    explicit dvFrame(uint32_t size = 0, const void* src = nullptr);
    ~dvFrame();
    dvFrame(const dvFrame&) = delete;
    dvFrame& operator=(const dvFrame&) = delete;

    // True at once for the current size; otherwise a new buffer of that size (content lost).
    bool init(uint32_t size);
    // From or into a sample's buffer (borrowed): the frame's size, or less when the sample holds
    // less (its data length when read, its buffer size when written); never past either.
    bool copyFrom(IMediaSample* sample);
    bool copyTo(IMediaSample* sample) const;
    // The smaller of the two sizes; the id stays. `target` is borrowed.
    bool copyTo(dvFrame* target) const;
    // The data (the smaller of the two data lengths), the stream and media times and the
    // discontinuity, preroll and sync-point flags of one sample into another.
    static bool copy(IMediaSample* dst, IMediaSample* src);
    // The grey frame: a DV frame of the system and data rate the size stands for, which every
    // decoder takes: each block with its id, the header's system flag, the VAUX source and
    // control packs, empty subcode and audio, and video blocks of neutral grey. False for a
    // buffer below one 525/60 frame.
    bool fillGray();
    // The first sample of the first and of the second audio channel, signed big-endian; 0 when
    // the buffer does not reach it.
    int16_t getAudioLeft() const;
    int16_t getAudioRight() const;
    // The recording date and time of the subcode packs; true only when both were found. The
    // fields found are set either way.
    bool getDate(vcore::daytime& out) const;
    // Writes the date and time packs into the second half of the sequences; false when the
    // buffer does not hold them.
    bool setDate(const vcore::daytime& time);

    uint32_t size() const { return _size; }
    unsigned char* data() const { return _data; }
    operator unsigned char*() const { return _data; }
    uint64_t id() const { return _id; }
    void setId(uint64_t id) { _id = id; }
    // The age counter of the pool's oldest-frame search.
    int32_t& access() { return _access; }

private:
    uint32_t _size = 0;
    unsigned char* _data = nullptr;
    uint64_t _id = noId;
    int32_t _access = 0;
};

} // namespace vvideo
