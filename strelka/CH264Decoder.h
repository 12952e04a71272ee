#pragma once

// The FFmpeg H.264 decoder that turns access units (cut by CAccessUnitParser) into decoded
// frames. The live decoder and the file player both decode through it. Each unit carries a tag
// that comes back with the frame of its picture, whenever the decoder gives it out: the callers
// number pictures by what they are, never by counting what came out.
//
// The decoder's pictures live in memory of the decoder object's own, which stays when the decoder
// is set up afresh (every seek does so) and comes back for the next picture when the frames that
// hold it are let go: a player that keeps decoded pictures queued makes no new memory for each.

#include "strelka/CFrameTiming.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
class CLogHandler;

class CH264Decoder {
public:
    // Receives each decoded frame, valid only during the call, with the tag of the unit that
    // began its picture; false ends the unit at once.
    using FrameHandler = std::function<bool(const AVFrame* frame, int64_t tag)>;

    // `log` is not owned and must outlive the decoder. Memory of pictures let go is kept for
    // the next ones up to `keptBytes`.
    explicit CH264Decoder(const CLogHandler* log, size_t keptBytes = size_t{64} << 20);
    ~CH264Decoder();
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    // Sets up the decoder, dropping an earlier set-up and all it held back; 0, or -1 when the
    // decoder cannot work (logged). Without a working decoder units are ignored.
    int open();
    void close();
    bool isOpen() const;

    // Null when closed.
    const AVCodecContext* context() const { return m_c; }
    // The context's timing as it stood before the decoder saw any stream.
    const CFrameTiming& initialTiming() const { return m_initialTiming; }

    // Decodes one access unit and hands over every frame that comes out. False when a handler
    // ended the unit.
    bool decodeAccessUnit(const uint8_t* data, size_t size, int64_t tag, const FrameHandler& onFrame);

    // Takes the stream's time base that the caller's parser read from the parameter sets: the
    // decoder alone keeps the first stream's timing when a stream changes its sets. 0/0 leaves
    // it as it is.
    void takeTimeBase(int num, int den);

    // Forgets the reference pictures and the pictures held back for reordering: decoding starts
    // again at a key picture, skipping what lay between.
    void forgetPictures();

    // Hands over the pictures the decoder still holds back for display order, as at the end of
    // a stream; then decoding can go on from a key picture. False when a handler ended it.
    bool drain(const FrameHandler& onFrame);

    // The most bytes of decoded pictures held at once, by the decoder itself or by the frames it
    // handed over, since the last call; the next count starts from what is held now.
    size_t takeMostPictureBytes();

private:
    class framePool;

    // Hands over what the decoder has given out.
    bool receive(const FrameHandler& onFrame);
    // The decoder's get_buffer2: planes from the frame pool.
    static int getBuffer(AVCodecContext* c, AVFrame* frame, int flags);

    const CLogHandler* m_log;
    // Shared with the frames still holding its memory; the last of them frees it.
    framePool* m_pool;
    const AVCodec* m_codec = nullptr;
    AVCodecContext* m_c = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    CFrameTiming m_initialTiming;
    // The unit being decoded, padded for the decoder.
    std::vector<uint8_t> m_input;
};
