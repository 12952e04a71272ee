#pragma once

// Cuts the chunks of a live stream into access units with FFmpeg's H.264 parser and numbers the
// pictures they make, without decoding them: as fast as the chunks arrive, whatever the decoder
// does. A picture is a frame, or the two fields of one coded as two units; it is complete when
// the parser gives out its last unit, which happens while the chunk after it is fed (the parser
// knows a unit ended only when the next begins). So the parser's numbers and completions are
// the ones a decoder fed the same chunks gives: the recording's index is written from them, and
// the live decoder numbers the pictures it shows by them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVCodecParserContext;
class CLogHandler;

class CAccessUnitParser {
public:
    struct Unit {
        // Valid only during the call.
        const uint8_t* data = nullptr;
        size_t size = 0;
        // The picture the unit belongs to, counted from 1 since the last restart.
        uint64_t picture = 0;
        // FFmpeg's picture type (1 I, 2 P, 3 B, ...; 0 none).
        int pictureType = 0;
        // A decoder can start here: an IDR picture, an I-picture or a recovery point.
        bool key = false;
        // The stream's time base as its parameter sets give it so far (0/0: not known), which
        // the decoder's timing takes from the parser.
        int timeBaseNum = 0;
        int timeBaseDen = 0;
        // The parameter sets in force with this unit, each behind a start code, the unit's own
        // included: a decoder that starts at a key picture needs them, and they may have come
        // only in units it skipped. Valid only during the call.
        const uint8_t* parameterSets = nullptr;
        size_t parameterSetsSize = 0;
    };
    // Receives each unit, in stream order.
    using UnitHandler = std::function<void(const Unit& unit)>;
    // Receives each picture once it is complete: its number and its type (the first field's).
    using PictureHandler = std::function<void(uint64_t picture, int pictureType)>;

    // `log` is not owned and must outlive the parser.
    explicit CAccessUnitParser(const CLogHandler* log);
    ~CAccessUnitParser();
    CAccessUnitParser(const CAccessUnitParser&) = delete;
    CAccessUnitParser& operator=(const CAccessUnitParser&) = delete;

    // Feeds one chunk; hands over the units and pictures it completes.
    void feed(const uint8_t* data, size_t size, const UnitHandler& onUnit,
              const PictureHandler& onPicture);
    // Hands over the unit still held back and the picture it completes, then numbers from 1
    // again with a fresh parser, which learns the parameter sets again from what follows.
    void restart(const UnitHandler& onUnit, const PictureHandler& onPicture);

    // Pictures numbered since the last restart.
    uint64_t pictures() const { return m_pictures; }

private:
    bool open();
    void close();
    void take(uint8_t* data, int size, const UnitHandler& onUnit, const PictureHandler& onPicture);
    // A first field waiting for its second one is complete on its own.
    void completePendingField(const PictureHandler& onPicture);
    // Keeps the sequence and picture parameter sets a unit carries, the latest of each id;
    // whether the unit holds a slice.
    bool keepParameterSets(const uint8_t* data, size_t size);

    const CLogHandler* m_log;
    AVCodecContext* m_context = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    // The chunk being parsed, padded for the parser.
    std::vector<uint8_t> m_input;
    uint64_t m_pictures = 0;
    // The latest parameter set of each kind and id, and all of them behind start codes. They
    // stay over a restart: they belong to the stream, not to a recording.
    std::map<std::pair<int, uint32_t>, std::vector<uint8_t>> m_parameterSetsById;
    std::vector<uint8_t> m_parameterSets;
    // A first field whose second field may follow: its picture, its parity and its type.
    bool m_fieldPending = false;
    uint64_t m_pendingPicture = 0;
    int m_pendingParity = 0;
    int m_pendingType = 0;
};
