#include "strelka/CLive555H264VideoFileSink.h"

#include "strelka/CLogHandler.h"
#include "strelka/CRecordingCloser.h"
#include "strelka/FramedSource.h"
#include "strelka/SPropRecord.h"
#include "strelka/recordingFileName.h"

#include <cstring>
#include <new>

namespace {

const unsigned char kStartCode[4] = {0x00, 0x00, 0x00, 0x01};

static_assert(FramedSource::kNoPresentationTime == CAccessUnitParser::kNoTime,
              "a unit without presentation time reaches the decoder as one");

} // namespace

CLive555H264VideoFileSink* CLive555H264VideoFileSink::createNew(
    CLive555UsageEnv& env, const char* sPropParameterSetsStr, unsigned bufferSize,
    CLogHandler* logHandler, bool splitFields, CPublisherClock& clock)
{
    try {
        return new CLive555H264VideoFileSink(env, sPropParameterSetsStr, bufferSize, logHandler,
                                             splitFields, clock);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CLive555H264VideoFileSink::CLive555H264VideoFileSink(CLive555UsageEnv& env,
                                                     const char* sPropParameterSetsStr,
                                                     unsigned bufferSize,
                                                     CLogHandler* logHandler, bool splitFields,
                                                     CPublisherClock& clock)
    : MediaSink(env)
    , CFFMPEG(logHandler, splitFields, clock)
    , m_sPropParameterSetsStr(sPropParameterSetsStr ? sPropParameterSetsStr : "")
{
    log(logHandler, 30, "CLive555H264VideoFileSink::CLive555H264VideoFileSink() called!");
    initCodec();
    m_receiveBuffer.resize(bufferSize);
    m_workBuffer.assign(static_cast<size_t>(bufferSize) + 4, 0);
}

CLive555H264VideoFileSink::~CLive555H264VideoFileSink()
{
    // No unit may arrive into a buffer that is gone.
    stopPlaying();
    std::lock_guard<std::mutex> guard(m_sinkLock);
    m_receiveBuffer = {};
    // A recording the stream's close ends is as whole as a stopped one: it was indexed as it
    // was written.
    closeRecording();
    m_workBuffer = {};
}

bool CLive555H264VideoFileSink::continuePlaying()
{
    if (!fSource)
        return false;
    fSource->getNextFrame(m_receiveBuffer, &CLive555H264VideoFileSink::afterGettingFrame, this,
                          &MediaSink::onSourceClosure, static_cast<MediaSink*>(this));
    return true;
}

void CLive555H264VideoFileSink::afterGettingFrame(void* clientData, unsigned frameSize,
                                                  unsigned numTruncatedBytes,
                                                  int64_t presentationTime)
{
    static_cast<CLive555H264VideoFileSink*>(clientData)
        ->afterGettingFrame(frameSize, numTruncatedBytes, presentationTime);
}

uint64_t CLive555H264VideoFileSink::record(size_t size)
{
    const long position = std::ftell(m_file);
    // Each chunk reaches the system before the index names it: a reader, or what a hard kill
    // leaves, never finds an entry past the end of the recording.
    if (std::fwrite(m_workBuffer.data(), 1, size, m_file) != size || std::fflush(m_file) != 0)
        log(logHandler(), 0, "Error writing video file!");
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

void CLive555H264VideoFileSink::takeParameterSets()
{
    log(logHandler(), 0, "First frame");
    const std::vector<SPropRecord> sets = parseSPropParameterSets(m_sPropParameterSetsStr);
    size_t length = 0;
    for (const SPropRecord& set : sets)
        length += sizeof kStartCode + set.bytes.size();
    if (m_workBuffer.size() < length)
        m_workBuffer.resize(length);
    unsigned char* out = m_workBuffer.data();
    for (const SPropRecord& set : sets) {
        std::memcpy(out, kStartCode, sizeof kStartCode);
        out += sizeof kStartCode;
        std::memcpy(out, set.bytes.data(), set.bytes.size());
        out += set.bytes.size();
    }

    uint64_t position = 0;
    if (m_recording) {
        position = record(length);
        writeIndexHeader(position, length);
    }
    // The parser learns the parameter sets from it whether or not the stream is decoded.
    takeParameterSetBlock(m_workBuffer.data(), static_cast<uint32_t>(length), m_decoding);
    m_firstFrame = true;
}

void CLive555H264VideoFileSink::afterGettingFrame(unsigned frameSize,
                                                  unsigned numTruncatedBytes,
                                                  int64_t presentationTime)
{
    if (numTruncatedBytes > 0)
        log(logHandler(), 0, "Error: numTruncatedBytes=%d", static_cast<int>(numTruncatedBytes));
    {
        std::lock_guard<std::mutex> guard(m_sinkLock);
        if (!m_firstFrame)
            takeParameterSets();

        // A source never reports more than it delivered; a smaller buffer means a cut unit.
        if (frameSize > m_receiveBuffer.size())
            frameSize = static_cast<unsigned>(m_receiveBuffer.size());
        const size_t chunkSize = static_cast<size_t>(frameSize) + sizeof kStartCode;
        if (m_workBuffer.size() < chunkSize)
            m_workBuffer.resize(chunkSize);
        std::memcpy(m_workBuffer.data(), kStartCode, sizeof kStartCode);
        std::memcpy(m_workBuffer.data() + sizeof kStartCode, m_receiveBuffer.data(), frameSize);

        uint64_t position = 0;
        if (m_recording)
            position = record(chunkSize);
        takeChunk(m_workBuffer.data(), static_cast<uint32_t>(chunkSize), position, m_decoding,
                  m_recording, presentationTime);
    }
    continuePlaying();
}

void CLive555H264VideoFileSink::closeRecording()
{
    m_recording = false;
    if (m_file) {
        FILE* file = m_file;
        CRecordingCloser::close([file] { return std::fclose(file) == 0; }, logHandler(),
                                "Error closing record file!");
    }
    m_file = nullptr;
    closeIndexFile();
}

int CLive555H264VideoFileSink::recordingStart(const char* fileName)
{
    log(logHandler(), 30, "CLive555H264VideoFileSink::recordingStart() called");
    int result = RtspLib::RET_OK;
    {
        std::lock_guard<std::mutex> guard(m_sinkLock);
        m_recording = false;
        // A second start stops the running recording: its files are complete, never leaked.
        if (m_file)
            closeRecording();
        const std::string name = fileName ? fileName : "";
        if (!fileName || !recordingFileName::hasH264Extension(name)) {
            result = RtspLib::RET_BAD_EXTENSION;
        } else if (!(m_file = std::fopen(recordingFileName::osPath(name).c_str(), "wb"))) {
            result = RtspLib::RET_RECORD_OPEN;
        } else if (openIndexFile(recordingFileName::indexFileName(name)) != 0) {
            // The stream file stays open, unwritten, until recordingStop.
            result = RtspLib::RET_RECORD_OPEN;
        } else {
            m_recording = true;
            log(logHandler(), 20, "CLive555H264VideoFileSink::recordingStart() recording=true");
            m_firstFrame = false;
            // The recording's pictures count from 1, as a reader of its files counts them.
            restartNumbering();
            cleanupDecodedPictures();
        }
    }
    log(logHandler(), 30, "CLive555H264VideoFileSink::recordingStart() finished");
    return result;
}

int CLive555H264VideoFileSink::recordingStop()
{
    log(logHandler(), 30, "CLive555H264VideoFileSink::recordingStop() called");
    {
        // Under the lock: a unit is recorded and indexed wholly before or after the stop.
        std::lock_guard<std::mutex> guard(m_sinkLock);
        closeRecording();
    }
    log(logHandler(), 30, "CLive555H264VideoFileSink::recordingStop() finished");
    return RtspLib::RET_OK;
}
