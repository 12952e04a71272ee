#pragma once

// The FFmpeg parser and H.264 decoder that turn chunks of an Annex B byte stream into decoded
// frames. The live decoder and the file player both decode through it.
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
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
class CLogHandler;

class CH264Decoder {
public:
    // Receives each decoded frame, valid only during the call; false ends the chunk at once.
    using FrameHandler = std::function<bool(const AVFrame* frame)>;

    // `log` is not owned and must outlive the decoder. Memory of pictures let go is kept for
    // the next ones up to `keptBytes`.
    explicit CH264Decoder(const CLogHandler* log, size_t keptBytes = size_t{64} << 20);
    ~CH264Decoder();
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    // Sets up parser and decoder, dropping an earlier set-up and all it held back; 0, or -1
    // when the decoder cannot work (logged). Without a working decoder chunks are ignored.
    int open();
    void close();
    bool isOpen() const;

    // Null when closed.
    const AVCodecContext* context() const { return m_c; }
    // The context's timing as it stood before the decoder saw any stream.
    const CFrameTiming& initialTiming() const { return m_initialTiming; }

    // Feeds one chunk through parser and decoder and hands over every frame that comes out.
    // False when a handler ended the chunk.
    bool decode(const uint8_t* data, uint32_t size, const FrameHandler& onFrame);

    // Decodes one access unit cut by the caller (CAccessUnitParser), without the parser, and hands
    // over every frame that comes out. False when a handler ended the unit.
    bool decodeAccessUnit(const uint8_t* data, size_t size, const FrameHandler& onFrame);

    // Takes the stream's time base that the caller's parser learned from the parameter sets, as
    // the decoder takes it from its own parser for the chunks it cuts itself: the decoder alone
    // keeps the first stream's timing. 0/0 leaves it as it is.
    void takeTimeBase(int num, int den);

    // Forgets the reference pictures and the pictures held back for reordering: decoding starts
    // again at a key picture, skipping what lay between.
    void forgetPictures();

    // Decodes the access unit the parser still holds back (the parser finishes one only when
    // the next begins) and hands over its frames; then starts a fresh parser, which learns the
    // parameter sets again from what follows. The decoder keeps its reference pictures.
    bool flush(const FrameHandler& onFrame);

    // The most bytes of decoded pictures held at once, by the decoder itself or by the frames it
    // handed over, since the last call; the next count starts from what is held now.
    size_t takeMostPictureBytes();

private:
    class framePool;

    // Sends one parsed access unit to the decoder and hands over what comes out.
    bool decodeUnit(uint8_t* data, int size, const FrameHandler& onFrame);
    // The decoder's get_buffer2: planes from the frame pool.
    static int getBuffer(AVCodecContext* c, AVFrame* frame, int flags);

    const CLogHandler* m_log;
    // Shared with the frames still holding its memory; the last of them frees it.
    framePool* m_pool;
    const AVCodec* m_codec = nullptr;
    AVCodecContext* m_c = nullptr;
    AVFrame* m_frame = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVPacket* m_packet = nullptr;
    CFrameTiming m_initialTiming;
    // The chunk being decoded, padded for the parser.
    std::vector<uint8_t> m_input;
};
