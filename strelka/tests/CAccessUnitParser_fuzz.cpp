// The access-unit parser and the picture numbering under the fuzzer, fed whatever a camera or a
// damaged recording holds. An input is three bytes of script, then an H.264 byte stream. Its
// units reach the parser each behind a start code of its own, as the stream's sink hands over
// what the depayloader delivers, or in the chunks the recording's reader cuts the stream into;
// their pictures are numbered as the live decoder numbers them. The script: how (bit 0 the
// recording's chunks, bit 1 recorded, bit 2 with presentation times), then every how many chunks
// a recording starts and the player reads on elsewhere (0 never). What the parser hands over
// must hold together.
#include "strelka/CAccessUnitParser.h"
#include "strelka/CPictureNumbering.h"
#include "strelka/internal/h264Syntax.h"
#include "tests/support/fuzz/fuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Run {
    CAccessUnitParser parser;
    CPictureNumbering numbering;
    std::set<uint64_t> pictures;
    uint64_t lastNumber = 0;
    // The end of what was fed as recorded.
    uint64_t recordedEnd = 0;

    void numbered(uint64_t, uint64_t number)
    {
        check(number == lastNumber + 1);
        lastNumber = number;
    }

    void onPicture(const CAccessUnitParser::Picture& picture)
    {
        check(picture.id != 0 && picture.id < parser.nextSerial());
        check(pictures.insert(picture.id).second);
        if (picture.recorded)
            check(picture.position <= recordedEnd &&
                  picture.length <= recordedEnd - picture.position);
        // As the live decoder: a picture begun before a restart has no number.
        if (picture.epoch != parser.epoch())
            return;
        numbering.add(
            {picture.id, picture.newSequence, picture.pictureOrderCount, picture.reorderDepth},
            [this](uint64_t id, uint64_t number) { numbered(id, number); });
        check(numbering.waiting() <= 17);
    }

    void onUnit(const CAccessUnitParser::Unit& unit)
    {
        check(unit.data && unit.size > 4 && std::memcmp(unit.data, kStartCode, 4) == 0);
        check(unit.picture < parser.nextSerial());
        check(unit.parameterSetsSize == parser.parameterSets().size());
        // What the player's seek reads of a key picture's first bytes.
        h264::eachNalUnit(unit.data, unit.size, [](const uint8_t* nal, size_t size) {
            check(size > 0);
            if (h264::nalType(nal[0]) == h264::kSei)
                h264::readRecoveryPoint(nal, size);
            return true;
        });
    }

    void feed(const uint8_t* data, size_t size, uint64_t position, bool recorded, int64_t time)
    {
        CAccessUnitParser::Chunk chunk;
        chunk.data = data;
        chunk.size = size;
        chunk.position = position;
        chunk.recorded = recorded;
        chunk.presentationTime = time;
        if (recorded)
            recordedEnd = position + size;
        parser.feed(
            chunk, [this](const CAccessUnitParser::Unit& unit) { onUnit(unit); },
            [this](const CAccessUnitParser::Picture& picture) { onPicture(picture); });
    }

    void restart()
    {
        parser.restart([this](const CAccessUnitParser::Picture& picture) { onPicture(picture); });
        numbering.flush([this](uint64_t id, uint64_t number) { numbered(id, number); });
        numbering.restart();
        lastNumber = 0;
    }
};

// The chunks the recording's reader cuts: each up to the next four-byte start code.
std::vector<std::string> recordingChunks(const std::string& stream)
{
    std::vector<std::string> chunks;
    size_t begin = 0;
    for (size_t at = 1; at + 4 <= stream.size(); ++at)
        if (stream.compare(at, 4, reinterpret_cast<const char*>(kStartCode), 4) == 0) {
            chunks.push_back(stream.substr(begin, at - begin));
            begin = at;
        }
    if (begin < stream.size())
        chunks.push_back(stream.substr(begin));
    return chunks;
}

// The units a depayloader delivers, each behind a start code as the sink writes it.
std::vector<std::string> sinkChunks(const std::string& stream)
{
    const std::string startCode(reinterpret_cast<const char*>(kStartCode), 4);
    std::vector<std::string> chunks;
    h264::eachNalUnit(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(),
                      [&](const uint8_t* nal, size_t size) {
                          chunks.push_back(startCode + std::string(reinterpret_cast<const char*>(nal), size));
                          return true;
                      });
    return chunks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtest::FuzzInput in(data, size);
    const uint8_t how = in.byte();
    const bool recording = how & 1;
    const bool recorded = how & 2;
    const bool timed = how & 4;
    // Every so many chunks a recording starts, or the player reads on elsewhere; 0 for never.
    const uint8_t restartEvery = in.byte();
    const uint8_t repositionEvery = in.byte();
    const std::string stream = in.rest();

    Run run;
    uint64_t position = 0;
    size_t count = 0;
    for (const std::string& chunk : recording ? recordingChunks(stream) : sinkChunks(stream)) {
        ++count;
        if (restartEvery && count % restartEvery == 0)
            run.restart();
        if (repositionEvery && count % repositionEvery == 0)
            run.parser.reposition();
        // A chunk every 40 ms, or no times at all.
        const int64_t time =
            timed ? static_cast<int64_t>(count) * 40000 : CAccessUnitParser::kNoTime;
        run.feed(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), position, recorded,
                 time);
        position += chunk.size();
    }
    run.restart();
    return 0;
}
