#pragma once

#include "framework/core/alist.h"
#include "framework/core/str.h"

#include <cstdint>
#include <string>

// One line of the judging protocol, exchanged with the calculation server, between the expert
// station and the judges, and with the video cutters. The string itself is the text. A received
// line is cut by position into a code letter, a sub-code letter and fixed-width fields; a line to
// send is formatted and framed for its peer.
//
// A message is a value on the stack of whoever handles it; the argument list owns its texts.
class ZAVMessage : public vcore::str {
public:
    static constexpr char16_t STX = 0x02;
    static constexpr char16_t ETX = 0x03;
    // The protocol's limit on a formatted line.
    static constexpr uint32_t maxText = 255;
    // Characters after these in the field area take part in no field.
    static constexpr uint32_t maxFields = 127;

    ZAVMessage();
    // Formatted like wide printf into at most maxText characters (the rest is cut), then framed.
    // Links pass the text to send as the argument of "%s", so a "%" in it goes out unchanged.
    ZAVMessage(int mode, const char16_t* format, ...);
    ZAVMessage(const ZAVMessage&) = delete;
    ZAVMessage& operator=(const ZAVMessage&) = delete;
    using vcore::str::operator=;
    ~ZAVMessage() override;

    // The bytes of ZAVMessage(mode, u"%s", text) as a port writes them (its 8-bit form) in place
    // of what `out` held, without making a message: `text` up to its first null, cut at maxText
    // characters, framed.
    static void framedBytes(int mode, const vcore::str& text, std::string& out);
    // Puts the framing of `mode` around `text`: 0 STX text ETX CR LF, 1 STX text ETX (everything
    // for a station or a cutter), 2 text CR LF (the calculation server and its relay). Always true.
    bool frame(const char16_t* text);
    // Takes `text` (or, when null, the message's own text) and cuts it into code, sub-code and
    // fields; records the sender and the time. False for an empty text or a code the protocol
    // does not know.
    bool parse(const char16_t* text, const char16_t* senderType, int32_t senderIndex);
    // This message becomes a copy of `source` addressed to `target` ("calc", "!calc", "judge",
    // "judges"), with the fields a judge is meant to see. Always true.
    bool readdress(const ZAVMessage& source, const char16_t* target);
    // Copies argument i into out; false, leaving out as it was, when there is no such argument.
    bool arg(uint32_t i, vcore::str& out) const;
    // The judges' view of an element list: the marks only the expert and the calculation server
    // see are taken off each code.
    static void judgeElementCodes(const vcore::str& list, vcore::str& out);

    // The link's "type" attribute for a received line, or the target of a re-addressed one.
    vcore::str senderType;
    // The link's "index" for a received line, or the judge a re-addressed one is meant for.
    int32_t index = 0;
    // Milliseconds since boot when the message was made or parsed.
    uint32_t tick = 0;
    // 0, 1 or 2 as frame() says; 0 for a message not built for sending.
    int32_t mode = 0;
    // The low bytes of the first two characters; 0 until parsed, or when there is none.
    char code = 0;
    char subCode = 0;
    // Owned: the fields of the text, in order, empty ones included.
    vcore::alist<vcore::str> arguments;

private:
    // Rebuilds the text from the code, sub-code and arguments.
    void rebuildText();
    // The arguments leave the list for _spare, where the next parse takes its texts from.
    void retireArguments();
    void dropFirstArgument();

    // Owned: texts of earlier arguments, so that a message parsed again makes nothing new.
    vcore::alist<vcore::str> _spare;
};
