/*
 * Turns the text of a session description into subsessions and play ranges, in one pass over its
 * lines. An "m=" line opens a subsession, and the rtpmap and fmtp lines after it apply to that one
 * only if they name its payload format. Static payload types take their codec and clock rate from
 * a table, which a matching rtpmap line overrides. Malformed input does not stop the pass: unknown
 * lines are skipped and unreadable numbers count as 0. The receivers are not known at this point
 * and arrive later through setReceivers.
 */
#include "strelka/MediaSession.h"

#include "strelka/CLive555UsageEnv.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// Encoding names of the static payload types (RFC 3551) that an encoder may send without an
// "a=rtpmap:" line.
struct StaticFormat {
    unsigned payloadFormat;
    const char* codecName;
    unsigned frequency;
};

// The frequency is the RTP timestamp clock in Hz, which need not be the sampling rate: G722
// samples at 16000 but its clock runs at 8000. Names must be written in capitals, because the
// constructor copies them without upper().
const StaticFormat kStaticFormats[] = {
    {0, "PCMU", 8000},  {3, "GSM", 8000},    {4, "G723", 8000},   {5, "DVI4", 8000},
    {6, "DVI4", 16000}, {7, "LPC", 8000},    {8, "PCMA", 8000},   {9, "G722", 8000},
    {10, "L16", 44100}, {11, "L16", 44100},  {12, "QCELP", 8000}, {13, "CN", 8000},
    {14, "MPA", 90000}, {15, "G728", 8000},  {16, "DVI4", 11025}, {17, "DVI4", 22050},
    {18, "G729", 8000}, {25, "CELB", 90000}, {26, "JPEG", 90000}, {28, "NV", 90000},
    {31, "H261", 90000}, {32, "MPV", 90000}, {33, "MP2T", 90000}, {34, "H263", 90000},
};

std::string upper(std::string text)
{
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Case matters. A text shorter than the prefix simply does not match, and rest is left alone on
// false.
bool startsWith(const std::string& text, const char* prefix, std::string& rest)
{
    const std::string p(prefix);
    if (text.compare(0, p.size(), p) != 0)
        return false;
    rest = text.substr(p.size());
    return true;
}

// A whole unsigned number of at most nine digits; anything else is refused.
bool parseUnsigned(const std::string& text, unsigned& value)
{
    // Nine digits give at most 999999999, so the sum below cannot overflow 32 bits. On refusal
    // value keeps what the caller put there.
    if (text.empty() || text.size() > 9)
        return false;
    unsigned result = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        result = result * 10 + static_cast<unsigned>(c - '0');
    }
    value = result;
    return true;
}

// A play time in seconds; "now" and anything unreadable count as 0.
double parseSeconds(const std::string& text)
{
    if (text.empty() || text == "now")
        return 0.0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "12.5" gives 12.5, "12.5s" gives 0. The bounds also turn
    // negative numbers, NaN and infinity into 0.
    return end && *end == '\0' && value >= 0.0 && value < 1e12 ? value : 0.0;
}

// "npt=a-b" into start and end; false for another kind of range.
bool parseNptRange(const std::string& value, double& start, double& end)
{
    std::string range;
    if (!startsWith(trim(value), "npt=", range) && !startsWith(trim(value), "npt =", range))
        return false;
    range = trim(range);
    // Either side of the first dash may be empty and then counts as 0: "npt=0-30.5" gives 0 and
    // 30.5, "npt=now-" gives 0 and 0. Without a dash both outputs stay untouched.
    const size_t dash = range.find('-');
    if (dash == std::string::npos)
        return false;
    start = parseSeconds(trim(range.substr(0, dash)));
    end = parseSeconds(trim(range.substr(dash + 1)));
    return true;
}

} // namespace

// A description without "m=" lines still yields a session, so callers must ask hasSubsessions. The
// destructor is private; close is the way to free the result.
MediaSession* MediaSession::createNew(CLive555UsageEnv& env, const std::string& sdpDescription)
{
    if (sdpDescription.empty()) {
        env.setResultMsg("the session description is empty");
        return nullptr;
    }
    auto* session = new MediaSession;
    session->parse(sdpDescription);
    return session;
}

void MediaSession::close(MediaSession* session)
{
    delete session;
}

MediaSession::~MediaSession() = default;

void MediaSession::parseRange(const std::string& value)
{
    double start = 0.0;
    double end = 0.0;
    // Ranges of the session and of its subsessions all pass through here, and only larger values
    // replace: "npt=0-10" followed by "npt=0-25" leaves an end of 25.
    if (parseNptRange(value, start, end)) {
        if (start > m_playStartTime)
            m_playStartTime = start;
        if (end > m_playEndTime)
            m_playEndTime = end;
        return;
    }
    std::string clock;
    if (!startsWith(trim(value), "clock=", clock))
        return;
    // Without a dash, substr takes the whole text as the start and the end stays empty. Unlike npt
    // ranges, a later clock range replaces an earlier one.
    const size_t dash = clock.find('-');
    m_absStartTime = trim(clock.substr(0, dash));
    m_absEndTime = dash == std::string::npos ? std::string() : trim(clock.substr(dash + 1));
}

void MediaSession::parse(const std::string& sdpDescription)
{
    std::istringstream lines(sdpDescription);
    std::string line;
    MediaSubsession* current = nullptr;
    while (std::getline(lines, line)) {
        // Description lines end in CRLF and getline removes only the LF; a CR left behind would
        // stick to the line's last value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string rest;
        if (startsWith(line, "m=", rest)) {
            // m=<media> <port> <proto> <fmt> ...: the first format is the one received.
            std::istringstream fields(rest);
            std::string medium, port, proto, format;
            fields >> medium >> port >> proto >> format;
            unsigned payloadFormat = 0;
            if (!parseUnsigned(format, payloadFormat))
                payloadFormat = 0;
            // Plain new, because the constructor is private and make_unique could not reach it.
            // The index is the count before insertion, so the first subsession gets 0.
            m_subsessions.emplace_back(new MediaSubsession(
                static_cast<unsigned>(m_subsessions.size()), medium, payloadFormat));
            current = m_subsessions.back().get();
        } else if (startsWith(line, "a=rtpmap:", rest)) {
            // a=rtpmap:<fmt> <encoding>/<frequency>[/<parameters>]
            std::istringstream fields(rest);
            std::string format, encoding;
            fields >> format >> encoding;
            unsigned payloadFormat = 0;
            // After "m=video 0 RTP/AVP 96 97" only format 96 is kept, so a line for 97 is skipped,
            // as is one that comes before any "m=" line.
            if (!current || !parseUnsigned(format, payloadFormat) ||
                payloadFormat != current->rtpPayloadFormat())
                continue;
            const size_t slash = encoding.find('/');
            unsigned frequency = 0;
            // "L16/48000/2" leaves the tail "48000/2" and a frequency of 48000. Without a slash
            // the whole word is the name and the frequency is 0.
            if (slash != std::string::npos) {
                const std::string tail = encoding.substr(slash + 1);
                parseUnsigned(tail.substr(0, tail.find('/')), frequency);
            }
            current->setRtpmap(encoding.substr(0, slash), frequency);
        } else if (startsWith(line, "a=fmtp:", rest)) {
            std::istringstream fields(rest);
            std::string format;
            fields >> format;
            unsigned payloadFormat = 0;
            if (!current || !parseUnsigned(format, payloadFormat) ||
                payloadFormat != current->rtpPayloadFormat())
                continue;
            std::string parameters;
            std::getline(fields, parameters);
            current->setFmtp(parameters);
        } else if (startsWith(line, "a=range:", rest)) {
            // The line counts twice: the subsession takes its own npt range as it stands, and the
            // session widens its own with it. Clock ranges are kept by the session alone.
            if (current)
                parseNptRange(rest, current->m_playStartTime, current->m_playEndTime);
            parseRange(rest);
        }
    }
}

MediaSubsession::MediaSubsession(unsigned index, std::string mediumName, unsigned payloadFormat)
    : m_index(index)
    , m_mediumName(std::move(mediumName))
    , m_payloadFormat(payloadFormat)
{
    // A dynamic type such as 96 matches no entry, leaving the codec name empty and the frequency 0
    // until an rtpmap line fills them.
    for (const StaticFormat& known : kStaticFormats) {
        if (known.payloadFormat == payloadFormat) {
            m_codecName = known.codecName;
            m_timestampFrequency = known.frequency;
        }
    }
}

MediaSubsession::~MediaSubsession() = default;

void MediaSubsession::setRtpmap(const std::string& encodingName, unsigned frequency)
{
    m_codecName = upper(encodingName);
    m_timestampFrequency = frequency;
}

void MediaSubsession::setFmtp(const std::string& parameters)
{
    // name=value pairs separated by ";"; a name without value counts as present.
    std::istringstream pairs(parameters);
    std::string pair;
    while (std::getline(pairs, pair, ';')) {
        pair = trim(pair);
        if (pair.empty())
            continue;
        // Only the first "=" separates, so base64 padding at the end of a parameter set stays in
        // the value. Attributes are not cleared between fmtp lines: they add up, and a repeated
        // name takes the later value.
        const size_t equals = pair.find('=');
        const std::string name = lower(trim(pair.substr(0, equals)));
        m_attributes[name] = equals == std::string::npos ? "" : trim(pair.substr(equals + 1));
    }
    m_spropParameterSets = attrVal_str("sprop-parameter-sets");
}

std::string MediaSubsession::attrVal_str(const std::string& name) const
{
    auto it = m_attributes.find(lower(name));
    return it == m_attributes.end() ? std::string() : it->second;
}

const char* MediaSubsession::fmtp_spropparametersets() const
{
    // Points into the member, not into attrVal_str's temporary result, so it stays valid until the
    // next setFmtp or the subsession's end.
    return m_spropParameterSets.c_str();
}

void MediaSubsession::setReceivers(FramedSource* readSource, RTPSource* rtpSource,
                                   RTCPInstance* rtcp)
{
    m_readSource = readSource;
    m_rtpSource = rtpSource;
    m_rtcpInstance = rtcp;
}

MediaSubsession* MediaSubsessionIterator::next()
{
    const auto& subsessions = m_session.subsessions();
    // At the end m_next stays put, so further calls keep answering null until reset.
    return m_next < subsessions.size() ? subsessions[m_next++].get() : nullptr;
}
