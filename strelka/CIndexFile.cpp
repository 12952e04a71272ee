/*
 * Stores fixed-size records in a binary file and reads them back, finding each by arithmetic on
 * its number. A writer calls create, then writeHeader and writeEntry; a reader calls
 * openForReading, then readHeader, entries and readEntry. All of them share one stream and its
 * file position, so each read or write seeks first and relies on no earlier call's place. Fields
 * are packed byte by byte, which keeps the layout independent of the machine's byte order and
 * struct padding.
 */
#include "strelka/CIndexFile.h"

#include "strelka/CLogHandler.h"
#include "strelka/RtspLibTypes.h"

#include <cerrno>
#include <limits>

namespace {

// The header a picture decoded ahead of the sink's own header gets: it claims the 58-byte
// parameter-set block of the encoders in use. The sink's header replaces it.
constexpr uint64_t kPlaceholderBlockLength = 58;

// The highest frame number whose entry offset a file position can hold.
constexpr uint64_t kMaxFrameNumber =
    (static_cast<uint64_t>(std::numeric_limits<long>::max()) - CIndexFile::kEntrySize + 8) /
    CIndexFile::kEntrySize;

// Lays out the low bytes first and moves the caller's pointer on, so successive calls place fields
// back to back: 300 in 4 bytes becomes 2C 01 00 00. The caller provides the room.
void put(uint8_t*& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        *out++ = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t get(const uint8_t*& in, int bytes)
{
    uint64_t value = 0;
    // Each byte is widened before the shift; as a plain int, a shift by 32 or more would be
    // undefined.
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(*in++) << (8 * i);
    return value;
}

// Taking the array by reference fixes its size at compile time: 4 + 8 + 8 fills the 20 bytes
// exactly.
void encodeHeader(uint8_t (&bytes)[CIndexFile::kHeaderSize], uint64_t position, uint64_t length)
{
    uint8_t* out = bytes;
    put(out, CIndexFile::kVersion, 4);
    put(out, position, 8);
    put(out, length, 8);
}

} // namespace

CIndexFile::CIndexFile(const CLogHandler* log)
    : m_log(log)
{
}

// A failure to close is lost here; a caller that needs to know calls close() itself first.
CIndexFile::~CIndexFile()
{
    close();
}

int CIndexFile::create(const std::string& osPath)
{
    close();
    m_file = std::fopen(osPath.c_str(), "wb");
    // The C standard does not oblige fopen to set errno, so EIO stands in for a zero that would
    // read as success.
    return m_file ? 0 : (errno ? errno : EIO);
}

int CIndexFile::openForReading(const std::string& osPath)
{
    close();
    m_file = std::fopen(osPath.c_str(), "rb");
    if (!m_file)
        return errno ? errno : EIO;
    // The recording may still be writing the index: every read goes to the file, never to a
    // buffer filled before the entry was complete.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    return 0;
}

bool CIndexFile::close()
{
    if (!m_file)
        return true;
    const bool closed = std::fclose(m_file) == 0;
    // After fclose the stream is gone even when it reported failure, so the pointer is dropped
    // either way.
    m_file = nullptr;
    return closed;
}

// Needs an open file and leaves the position at its end. Gives -1 on failure, which callers must
// handle before treating the result as unsigned.
int64_t CIndexFile::size()
{
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(m_file);
}

// Writing the block as a single item makes fwrite return 1 only when all of it was taken. The
// bytes may still sit in the stream's buffer, so callers flush afterwards.
bool CIndexFile::writeAt(uint64_t offset, const uint8_t* bytes, size_t count)
{
    return std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fwrite(bytes, count, 1, m_file) == 1;
}

// Rewrites only the first 20 bytes, so it can replace a placeholder header after entries have been
// written behind it.
int CIndexFile::writeHeader(uint64_t position, uint64_t length)
{
    if (!m_file) {
        log(m_log, 0, "Error -> no index file opened");
        return RtspLib::RET_INDEX_WRITE;
    }
    uint8_t bytes[kHeaderSize];
    encodeHeader(bytes, position, length);
    if (!writeAt(0, bytes, sizeof bytes) || std::fflush(m_file) != 0) {
        log(m_log, 0, "Error writing index file header!");
        return RtspLib::RET_INDEX_WRITE;
    }
    log(m_log, 0, "Success writing index file header! %d %d", static_cast<int>(position),
        static_cast<int>(length));
    return RtspLib::RET_OK;
}

int CIndexFile::writeEntry(const CIndexEntry& entry)
{
    if (!m_file) {
        log(m_log, 0, "Error -> no index file opened");
        return RtspLib::RET_INDEX_WRITE;
    }
    // Number 0 would wrap the unsigned offset, 28 * 0 - 8, to a huge value.
    if (entry.frameNumber == 0) {
        log(m_log, 0, "Error writing index entry!");
        return RtspLib::RET_INDEX_WRITE;
    }
    const uint64_t expected = entryOffset(entry.frameNumber);
    const int64_t current = size();
    // With all earlier entries present, the file ends just where this one begins: 20 for entry 1,
    // 48 for entry 2. If entry 5 was missed, entry 6 finds 132 instead of 160, is still written at
    // 160, and entry 7 then matches again at 188.
    if (current != static_cast<int64_t>(expected)) {
        if (entry.frameNumber == 1) {
            // Picture 1 came before the sink wrote its header: a placeholder keeps entry 1 at 20.
            uint8_t bytes[kHeaderSize];
            encodeHeader(bytes, 0, kPlaceholderBlockLength);
            if (writeAt(0, bytes, sizeof bytes))
                std::fflush(m_file);
            // Measuring again shows whether the placeholder was written and whether the file holds
            // nothing beyond it.
            const int64_t repaired = size();
            if (repaired == static_cast<int64_t>(kHeaderSize))
                log(m_log, 10, "index file repaired!");
            else
                log(m_log, 0,
                    "Error index first frame after repair! -> first frame filePosIndex=%lld, "
                    "pos=%lld",
                    static_cast<long long>(repaired), static_cast<long long>(kHeaderSize));
        } else {
            log(m_log, entry.frameNumber > 10 ? 30 : 0,
                "Error index file pointer! -> filePosIndex=%lld, pos=%lld",
                static_cast<long long>(current), static_cast<long long>(expected));
        }
    }

    uint8_t bytes[kEntrySize];
    uint8_t* out = bytes;
    put(out, entry.frameNumber, 8);
    // Stored as its 32-bit pattern, -1 as FF FF FF FF, which readEntry turns back into a signed
    // value.
    put(out, static_cast<uint32_t>(entry.pictureType), 4);
    put(out, entry.filePosVideo, 8);
    put(out, entry.fpacketLength, 8);
    // Every entry goes to its own offset, so one mismatch never shifts the entries after it.
    if (!writeAt(expected, bytes, sizeof bytes)) {
        log(m_log, 0, "Error writing index entry!");
        return RtspLib::RET_INDEX_WRITE;
    }
    // Flushing per entry lets a reader with its own handle find the entry while recording goes on.
    if (std::fflush(m_file) != 0) {
        log(m_log, 0, "Failed to flush index file entry!");
        return RtspLib::RET_INDEX_WRITE;
    }
    return RtspLib::RET_OK;
}

int CIndexFile::readHeader(CIndexHeader& header)
{
    if (!m_file) {
        log(m_log, 0, "Error -> no index file opened");
        return RtspLib::RET_INDEX_READ;
    }
    uint8_t bytes[kHeaderSize];
    if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fread(bytes, sizeof bytes, 1, m_file) != 1) {
        log(m_log, 0, "Error reading index header!");
        return RtspLib::RET_INDEX_READ;
    }
    const uint8_t* in = bytes;
    header.version = static_cast<uint32_t>(get(in, 4));
    header.position = get(in, 8);
    header.length = get(in, 8);
    // Checked after the fields are filled, so the caller can still see what another version's
    // header held.
    if (header.version != kVersion) {
        log(m_log, 0, "Error index file version! file version is %d, expected version is %d",
            static_cast<int>(header.version), static_cast<int>(kVersion));
        return RtspLib::RET_INDEX_VERSION;
    }
    return RtspLib::RET_OK;
}

uint64_t CIndexFile::entries()
{
    if (!m_file)
        return 0;
    const int64_t bytes = size();
    // Covers size()'s -1 as well as a header not yet complete; the subtraction below would
    // otherwise wrap.
    if (bytes < static_cast<int64_t>(kHeaderSize))
        return 0;
    // Division drops an entry still being written: 86 bytes give 66 / 28, so 2 entries.
    return (static_cast<uint64_t>(bytes) - kHeaderSize) / kEntrySize;
}

int CIndexFile::readEntry(uint64_t frameNumber, CIndexEntry& entry)
{
    if (!m_file) {
        log(m_log, 0, "Error -> no index file opened");
        return RtspLib::RET_INDEX_READ;
    }
    uint8_t bytes[kEntrySize];
    // Frame numbers count from 1; there is no entry 0, and none whose offset no file can have.
    if (frameNumber == 0 || frameNumber > kMaxFrameNumber ||
        std::fseek(m_file, static_cast<long>(entryOffset(frameNumber)), SEEK_SET) != 0 ||
        std::fread(bytes, sizeof bytes, 1, m_file) != 1) {
        log(m_log, 0, "Error reading index entry!");
        return RtspLib::RET_INDEX_READ;
    }
    const uint8_t* in = bytes;
    // The stored number is passed on as read, so a caller can compare it with the one requested;
    // on a failed read the entry stays untouched.
    entry.frameNumber = get(in, 8);
    entry.pictureType = static_cast<int32_t>(static_cast<uint32_t>(get(in, 4)));
    entry.filePosVideo = get(in, 8);
    entry.fpacketLength = get(in, 8);
    if (entry.frameNumber == frameNumber)
        log(m_log, 30, "frameNumberRead=%llu, pictureType=%d, filePosVideo=%llu, fpacketLength=%llu",
            static_cast<unsigned long long>(entry.frameNumber), entry.pictureType,
            static_cast<unsigned long long>(entry.filePosVideo),
            static_cast<unsigned long long>(entry.fpacketLength));
    else
        log(m_log, 0, "Missmatch framenumber read! --> read=%llu, requested=%llu",
            static_cast<unsigned long long>(entry.frameNumber),
            static_cast<unsigned long long>(frameNumber));
    return RtspLib::RET_OK;
}
