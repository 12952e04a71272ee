#pragma once

// The .idx index beside a recording's .h264 stream: a 20-byte header, then one 28-byte entry per
// decoded picture, entry N at offset 28 * N - 8. Little-endian and packed.
//
// A picture's number is its place in display order among the pictures decoded since the
// recording started, counted from 1: the order in which a decoder gives them out, a frame or the
// two fields of one counting once. The pictures of the recording are those whose first slice
// came after its start. The live frame callback, the index and the player all number by it
// (CPictureNumbering gives the numbers, the player takes them from the index).
//
// Entry N names picture N's own bytes: its access unit (with the units before its first slice
// since the picture before: delimiter, supplemental information, parameter sets), or the two
// units of a field pair, from its first byte, start code included, to the end of its last unit.
// Where display order and decoding order differ, the bytes of a picture may lie before those of
// a picture with a lower number. A decoder shows picture N by starting at a key picture whose
// bytes come before N's (type 1, an IDR picture, or a recovery point that its unit announces
// and whose pictures are whole by N), with the parameter sets in force there, and decoding on
// until N comes out. The recording's first pictures, before its first key picture, need what
// came before the recording and cannot be shown from it.
//
// The object does no locking of its own: the live decoder guards it with its index lock, the
// file player with its decoder lock.

#include <cstdint>
#include <cstdio>
#include <string>

class CLogHandler;

struct CIndexHeader {
    uint32_t version = 0;
    // Where the parameter-set block lies in the stream file, and its length.
    uint64_t position = 0;
    uint64_t length = 0;
};

// One picture, numbered and placed as the header of this file says.
struct CIndexEntry {
    uint64_t frameNumber = 0;
    int32_t pictureType = 0;
    uint64_t filePosVideo = 0;
    uint64_t fpacketLength = 0;
};

class CIndexFile {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint64_t kHeaderSize = 20;
    static constexpr uint64_t kEntrySize = 28;

    // `log` is not owned and must outlive the object.
    explicit CIndexFile(const CLogHandler* log);
    ~CIndexFile();
    CIndexFile(const CIndexFile&) = delete;
    CIndexFile& operator=(const CIndexFile&) = delete;

    // Both return 0 or the system's error number. An open file is closed first.
    int create(const std::string& osPath);
    int openForReading(const std::string& osPath);
    // False when closing failed; nothing open counts as closed.
    bool close();
    bool isOpen() const { return m_file != nullptr; }

    static uint64_t entryOffset(uint64_t frameNumber) { return kEntrySize * frameNumber - 8; }

    // Results are RtspLib::_eRetCodes values: 0, or 4 when nothing was written.
    int writeHeader(uint64_t position, uint64_t length);
    int writeEntry(const CIndexEntry& entry);

    // 0, 3 for another version (the header is filled all the same), or 5.
    int readHeader(CIndexHeader& header);
    // 0 (also when the entry carries another frame number, which is logged), or 5.
    int readEntry(uint64_t frameNumber, CIndexEntry& entry);
    // Whole entries the file holds now (it may still be growing); 0 when none is open.
    uint64_t entries();

private:
    bool writeAt(uint64_t offset, const uint8_t* bytes, size_t size);
    int64_t size();

    const CLogHandler* m_log;
    FILE* m_file = nullptr;
};
