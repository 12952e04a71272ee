/*
 * Checks how ZAVMessage cuts a received line into a code, a sub-code and arguments, how it frames
 * a text for sending, and how readdress turns a message into what another receiver gets. The
 * expectations for parse and readdress stand in two tables. Each table drives a parameterised test
 * with a fresh message for every row, and is walked again by a test that reuses one message, so a
 * new row is also checked for leftovers of the rows before it.
 */
#include "kelvo/app/ZAVMessage.h"

#include "platform/sys/kernel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Takes the length from len() instead of stopping at the first zero, so a string with a wrong
// length does not compare equal.
std::u16string text(const vcore::str& s)
{
    return std::u16string(s.getWCStr(), s.len());
}

// Copies the arguments in order, empty ones included, so that one comparison checks their number
// as well as their content.
std::vector<std::u16string> argsOf(const ZAVMessage& m)
{
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < m.arguments.count(); ++i)
        out.push_back(text(*m.arguments[i]));
    return out;
}

// Gives one character for each code unit, with '?' for those from 0x80 up. The result serves names
// and traces, where losing a letter does no harm.
std::string narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Padded with spaces to 30 characters, the width of the name in a P line. This string and the next
// must be defined above parseCases, whose initialisers use them: within one file such objects are
// initialised in order of definition.
const std::u16string name30 = u"Anna Example                  ";
const std::u16string forty = u"1234567890123456789012345678901234567890";

// One line with its sender and the full result expected of parse. The sender is part of the case
// because it changes the cut: M0102ABC gives three arguments from a judge but only 01 and 02ABC
// from the expert.
struct ParseCase {
    std::u16string line;
    const char16_t* sender;
    char code;
    // Zero where the line has no sub-code. For V12 the 1 is both the sub-code and the start of the
    // argument 12, while for CSFL the S does not appear among the arguments.
    char subCode;
    // Fields the line is too short for are expected as empty strings: U1 gives 1 and eight empty
    // ones.
    std::vector<std::u16string> args;
};

// Every code of the protocol, from the expert station and from the other senders.
const ParseCase parseCases[] = {
    {u"M0102ABC", u"judge", 'M', 0, {u"01", u"02", u"ABC"}},
    {u"M0102ABC", u"expert", 'M', 0, {u"01", u"02ABC"}},
    {u"M0102ABC", u"EXPERT", 'M', 0, {u"01", u"02ABC"}},
    {u"*0512", u"calc", '*', 0, {u"05", u"12", u""}},
    {u"*0512", u"expert", '*', 0, {u"05", u"12"}},
    {u"G0305", u"calc", 'G', 0, {u"03", u"05", u""}},
    {u"G0305", u"expert", 'G', 0, {u"03", u"05"}},
    {u"R051", u"cutter", 'R', 0, {u"05", u"1", u""}},
    {u"R051", u"expert", 'R', 0, {u"05", u"1"}},
    {u"B01x", u"calc", 'B', 0, {u"01", u"x"}},
    {u"D0112", u"calc", 'D', 0, {u"01", u"12"}},
    {u"E013Lz+3T", u"calc", 'E', 0, {u"01", u"3Lz+3T"}},
    {u"F200", u"calc", 'F', 0, {u"20", u"0"}},
    {u"I05e", u"expert", 'I', 0, {u"05", u"e"}},
    {u"J0701", u"calc", 'J', 0, {u"07", u"01"}},
    {u"L03", u"calc", 'L', 0, {u"03", u""}},
    {u"XR", u"cutter", 'X', 'R', {u"", u""}},
    {u"XI0512345", u"cutter", 'X', 'I', {u"05", u"12345"}},
    {u"XS2", u"expert", 'X', 'S', {u"2", u""}},
    {u"XT2024-03-01T10:00:00", u"calc", 'X', 'T', {u"20", u"24-03-01T10:00:00"}},
    {u"e01x", u"calc", 'e', 0, {u"01", u"x"}},
    {u"CSFL Ladies", u"calc", 'C', 'S', {u"F", u"L", u" Ladies"}},
    {u"C1", u"calc", 'C', 0, {u"1", u"", u""}},
    {u"s1", u"calc", 's', '1', {u"1"}},
    {u"ZR", u"calc", 'Z', 'R', {u""}},
    {u"V12", u"calc", 'V', '1', {u"12"}},
    {u"HX hello", u"calc", 'H', 'X', {u" hello"}},
    {u"Z", u"calc", 'Z', 0, {u""}},
    {u"KJ0305x", u"calc", 'K', 'J', {u"03", u"05", u"x"}},
    {u"KM0102", u"calc", 'K', 'M', {u"01", u"02", u""}},
    {u"K0305x", u"calc", 'K', 0, {u"03", u"05x"}},
    {u"K07-1", u"expert", 'K', 0, {u"07", u"-1"}},
    {u"NTTest Event", u"calc", 'N', 'T', {u"Test Event"}},
    {u"N" + forty + u"Zmore", u"calc", 'N', 0, {forty, u"Z"}},
    {u"T" + forty, u"calc", 'T', 0, {forty}},
    {u"OC01123x", u"calc", 'O', 'C', {u"01", u"123", u"x"}},
    {u"OD01ABx", u"calc", 'O', 'D', {u"01", u"A", u"B", u"x"}},
    {u"O01x", u"calc", 'O', 0, {u"01", u"x"}},
    {u"P01" + name30 + u"GER", u"calc", 'P', 0, {u"01", name30, u"GER"}},
    {u"PC05", u"expert", 'P', 'C', {u"05", u"", u""}},
    {u"QR0123", u"calc", 'Q', 'R', {u"0123"}},
    {u"U0102030405060708", u"calc", 'U', 0, {u"01", u"02", u"03", u"04", u"05", u"06", u"07", u"08", u""}},
    {u"U1", u"calc", 'U', 0, {u"1", u"", u"", u"", u"", u"", u"", u"", u""}},
    {u"YJ05", u"judge", 'Y', 'J', {u"05", u""}},
    {u"YJ05", u"expert", 'Y', 'J', {u"05"}},
    {u"YR00", u"cutter", 'Y', 'R', {u"00", u""}},
    {u"M", u"judge", 'M', 0, {u"", u"", u""}},
    {u"P0", u"calc", 'P', 0, {u"0", u"", u""}},
    {u"N", u"calc", 'N', 0, {u""}},
    // Characters past the 127th of the field area take part in no field.
    {u"Q" + std::u16string(200, u'7'), u"calc", 'Q', 0, {std::u16string(127, u'7')}},
    {u"E01" + std::u16string(200, u'x'), u"calc", 'E', 0, {u"01", std::u16string(125, u'x')}},
};

// gtest finds this through the namespace of ParseCase, so it must stay beside the struct; without
// it a failing row is printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << narrow(c.line) << " from " << narrow(c.sender);
}

class ZAVMessageParse : public testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(ZAVMessageParse, CutsFieldsByPosition)
{
    const ParseCase& c = GetParam();
    ZAVMessage m;
    // The index is handed in beside the line and must come back unchanged: M0102ABC begins with 01
    // and still gives 7.
    ASSERT_TRUE(m.parse(c.line.c_str(), c.sender, 7));
    EXPECT_EQ(m.code, c.code);
    EXPECT_EQ(m.subCode, c.subCode);
    EXPECT_EQ(argsOf(m), c.args);
    // The text stays whole even where the fields are cut: the long Q line keeps its 201 characters
    // while its argument ends after 127.
    EXPECT_EQ(text(m), c.line);
    // The sender keeps its spelling, although EXPERT is cut in the same way as expert.
    EXPECT_EQ(text(m.senderType), c.sender);
    EXPECT_EQ(m.index, 7);
}

INSTANTIATE_TEST_SUITE_P(ZAVMessage, ZAVMessageParse, testing::ValuesIn(parseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             // The row number keeps names distinct where rows share a line, and
                             // other characters become x because gtest takes only letters, digits
                             // and underscores. The row *0512 from calc becomes 3_x0512_calc.
                             std::string name = std::to_string(info.index) + "_";
                             for (char c : narrow(info.param.line.substr(0, 12)))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : 'x';
                             return name + "_" + narrow(info.param.sender);
                         });

TEST(ZAVMessage, RefusesEmptyAndUnknownCodes)
{
    // Each line but the empty one opens with a character that is no code: a space, a control
    // character, a lower-case m although M is a code, or a character from U+0080 up. A valid M or
    // B behind it must not rescue the line.
    const char16_t* const lines[] = {u"", u"?x", u" M01", u"\x1fM", u"\u0080M", u"A1", u"m01",
                                     u"\u0100M", u"\u0141B"};
    for (const char16_t* line : lines) {
        SCOPED_TRACE(narrow(line));
        ZAVMessage m;
        EXPECT_FALSE(m.parse(line, u"calc", 1));
        EXPECT_EQ(m.arguments.count(), 0u);
    }
}

TEST(ZAVMessage, ParseRecordsTheTimeAndReplacesTheLastParse)
{
    ZAVMessage m;
    ASSERT_TRUE(m.parse(u"M0102ABC", u"judge", 2));
    const DWORD before = GetTickCount();
    ASSERT_TRUE(m.parse(u"XR", u"cutter", 1));
    const DWORD after = GetTickCount();
    EXPECT_GE(m.tick - before, 0u);
    // Comparing differences instead of the ticks themselves holds when the counter wraps: with
    // before at 0xFFFFFFFE and the tick at 1, the difference is 3. A tick older than before would
    // give a huge difference and fail.
    EXPECT_LE(m.tick - before, after - before);
    EXPECT_EQ(m.code, 'X');
    // The first line left three arguments, so a parse that only overwrote the leading ones would
    // still show ABC here.
    EXPECT_EQ(argsOf(m), (std::vector<std::u16string>{u"", u""}));
    EXPECT_EQ(text(m.senderType), u"cutter");
}

TEST(ZAVMessage, ParseWithoutATextTakesItsOwn)
{
    ZAVMessage m;
    m = u"F200";
    // A null text makes parse read the text the message already holds, here the one assigned
    // above, and a null sender gives an empty sender type.
    ASSERT_TRUE(m.parse(nullptr, nullptr, 0));
    EXPECT_EQ(argsOf(m), (std::vector<std::u16string>{u"20", u"0"}));
    EXPECT_EQ(text(m.senderType), u"");
}

TEST(ZAVMessage, ArgCopiesOnlyExistingArguments)
{
    ZAVMessage m;
    ASSERT_TRUE(m.parse(u"B01x", u"calc", 0));
    vcore::str out(u"kept");
    EXPECT_TRUE(m.arg(1, out));
    EXPECT_EQ(text(out), u"x");
    out = u"kept";
    // Index 2 is the first one past the two arguments. The output must stay untouched, so a caller
    // can put a default in it beforehand.
    EXPECT_FALSE(m.arg(2, out));
    EXPECT_EQ(text(out), u"kept");
}

TEST(ZAVMessage, FramingBytesOfEachMode)
{
    // Mode 1 puts 0x02 before the text and 0x03 after it, mode 2 appends only CR and LF, and mode
    // 0 does both. An empty text still gets its frame.
    struct {
        int mode;
        const char16_t* line;
        std::string bytes;
    } const rows[] = {
        {1, u"XR", std::string("\x02XR\x03")},
        {2, u"V1", std::string("V1\r\n")},
        {0, u"M01", std::string("\x02M01\x03\r\n")},
        {1, u"", std::string("\x02\x03")},
        {2, u"", std::string("\r\n")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode);
        ZAVMessage m(r.mode, u"%s", r.line);
        EXPECT_EQ(m.mode, r.mode);
        // Built with len(), so a surplus or missing byte at the end fails the comparison.
        EXPECT_EQ(std::string(m.getStr(), m.len()), r.bytes);
    }
}

TEST(ZAVMessage, FormatsLikeWidePrintf)
{
    // The number 5 becomes 05, and Anna is filled up on the right with 26 spaces to 30 characters,
    // which puts GER where parse looks for it.
    ZAVMessage formatted(2, u"P%02d%-30s%s", 5, u"Anna", u"GER");
    EXPECT_EQ(text(formatted), u"P05Anna                          GER\r\n");
    ZAVMessage percent(1, u"%s", u"I05 100%");
    EXPECT_EQ(text(percent), u"\x02I05 100%\x03") << "a sent text goes out unchanged";
}

TEST(ZAVMessage, LongTextIsCutAtTheLineLimit)
{
    const std::u16string longLine(400, u'a');
    ZAVMessage twoMode(2, u"%s", longLine.c_str());
    // The limit of 255 counts the text without its frame: CR and LF are still added whole, which
    // makes 257 characters.
    EXPECT_EQ(text(twoMode), std::u16string(255, u'a') + u"\r\n");
    // The limit applies to the formatted text, not to the argument: E01 uses 3 of the 255
    // characters and leaves 252 for the rest.
    ZAVMessage oneMode(1, u"E01%s", longLine.c_str());
    // The literal is split after \x02 because E01 consists of hex digits and would otherwise be
    // read as part of the escape.
    EXPECT_EQ(text(oneMode), u"\x02" u"E01" + std::u16string(252, u'a') + u"\x03");
}

namespace {

// One line, the receiver it is re-addressed to, and the message expected from that.
struct ReaddressCase {
    const char* name;
    const char16_t* line;
    const char16_t* sender;
    const char16_t* target;
    // Becomes "judge" where the line names one judge and "judges" where it is for all of them; a
    // message that is not adapted takes the target as given, such as "!calc" for PC05.
    const char16_t* newSender;
    // The judge number read from the line, or 0 where the message is for all judges or is not
    // adapted.
    int32_t index;
    char subCode;
    std::vector<std::u16string> args;
    const char16_t* newText;
};

// For M, G and Y the judge number moves from the text into the index: M0512x gives index 5 and the
// text M12x. F, L and a star for one judge keep the number in the text and set the index as well.
// KJ0307-1 loses both its J and its 03 and becomes K07-1, but a number such as 20, beyond the
// judges, leaves G and KJ lines whole.
const ReaddressCase readdressCases[] = {
    {"mark for one judge", u"M0512x", u"calc", u"!calc", u"judge", 5, 0, {u"12", u"x"}, u"M12x"},
    {"star for every judge", u"*00", u"calc", u"judges", u"judges", 0, 0, {u"", u""}, u"*"},
    {"star for one judge keeps its number", u"*05ab", u"calc", u"judges", u"judge", 5, 0,
     {u"05", u"ab", u""}, u"*05ab"},
    {"G for one judge", u"G0312", u"calc", u"judge", u"judge", 3, 0, {u"12", u""}, u"G12"},
    {"G beyond the judges keeps its number", u"G2012", u"calc", u"judges", u"judge", 20, 0,
     {u"20", u"12", u""}, u"G2012"},
    {"Y for one judge", u"Y05hello", u"calc", u"Judges", u"judge", 5, 0, {u"hello"}, u"Yhello"},
    {"F keeps its number", u"F0512", u"calc", u"!calc", u"judge", 5, 0, {u"05", u"12"}, u"F0512"},
    {"L keeps its number", u"L03", u"cutter", u"judges", u"judge", 3, 0, {u"03", u""}, u"L03"},
    {"KJ becomes a plain K", u"KJ0307-1", u"calc", u"judges", u"judge", 3, 0, {u"07", u"-1"},
     u"K07-1"},
    {"KJ beyond the judges", u"KJ2007", u"calc", u"judges", u"judge", 20, 'J', {u"20", u"07", u""},
     u"KJ2007"},
    {"KM is unchanged", u"KM0102", u"calc", u"judges", u"judges", 0, 'M', {u"01", u"02", u""},
     u"KM0102"},
    {"E shows the judges' codes", u"E013LzV+CCoSp4", u"calc", u"judges", u"judges", 0, 0,
     {u"01", u"3Lz+CCoSp"}, u"E013Lz+CCoSp"},
    {"a judge's line is not adapted", u"M0512x", u"judge", u"judges", u"judges", 0, 0,
     {u"05", u"12", u"x"}, u"M0512x"},
    {"for the calculation server nothing is adapted", u"M0512x", u"calc", u"calc", u"calc", 0, 0,
     {u"05", u"12", u"x"}, u"M0512x"},
    {"other codes are unchanged", u"PC05", u"calc", u"!calc", u"!calc", 0, 'C', {u"05", u"", u""},
     u"PC05"},
};

void PrintTo(const ReaddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class ZAVMessageReaddress : public testing::TestWithParam<ReaddressCase> {};

} // namespace

TEST_P(ZAVMessageReaddress, AdaptsTheMessageForTheJudges)
{
    const ReaddressCase& c = GetParam();
    ZAVMessage source;
    // No row expects index 9, so an index merely copied from the source would fail.
    ASSERT_TRUE(source.parse(c.line, c.sender, 9));
    source.mode = 2;
    ZAVMessage m;
    EXPECT_TRUE(m.readdress(source, c.target));
    EXPECT_EQ(text(m.senderType), c.newSender);
    EXPECT_EQ(m.index, c.index);
    EXPECT_EQ(m.code, source.code);
    EXPECT_EQ(m.subCode, c.subCode);
    EXPECT_EQ(argsOf(m), c.args);
    EXPECT_EQ(text(m), c.newText);
    // The copy keeps the time at which the source was parsed, not the time of the re-addressing.
    EXPECT_EQ(m.tick, source.tick);
    EXPECT_EQ(m.mode, 2);
    EXPECT_EQ(text(source), c.line) << "the source stays as it was";
}

INSTANTIATE_TEST_SUITE_P(ZAVMessage, ZAVMessageReaddress, testing::ValuesIn(readdressCases),
                         [](const testing::TestParamInfo<ReaddressCase>& info) {
                             // Starts a capital at each break and drops the other characters, so
                             // "a judge's line is not adapted" becomes AJudgeSLineIsNotAdapted.
                             // There is no row number in it, so the row names must stay distinct
                             // in this form.
                             std::string name;
                             bool upper = true;
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (!std::isalnum(static_cast<unsigned char>(*p))) {
                                     upper = true;
                                     continue;
                                 }
                                 name += upper ? static_cast<char>(std::toupper(*p)) : *p;
                                 upper = false;
                             }
                             return name;
                         });

TEST(ZAVMessage, AMessageParsedAgainHoldsWhatAFreshOneWould)
{
    // One message parses every case in turn, each after a longer or shorter one.
    ZAVMessage reused;
    for (const ParseCase& c : parseCases) {
        SCOPED_TRACE(narrow(c.line));
        ZAVMessage fresh;
        ASSERT_TRUE(fresh.parse(c.line.c_str(), c.sender, 3));
        ASSERT_TRUE(reused.parse(c.line.c_str(), c.sender, 3));
        EXPECT_EQ(argsOf(reused), argsOf(fresh));
        EXPECT_EQ(text(reused), text(fresh));
        EXPECT_EQ(reused.code, fresh.code);
        EXPECT_EQ(reused.subCode, fresh.subCode);
    }
    // A refused line must also clear what the last row of the table left behind.
    EXPECT_FALSE(reused.parse(u"?x", u"calc", 1));
    EXPECT_EQ(reused.arguments.count(), 0u);
}

TEST(ZAVMessage, AMessageReaddressedAgainHoldsWhatAFreshOneWould)
{
    ZAVMessage reused;
    for (const ReaddressCase& c : readdressCases) {
        SCOPED_TRACE(c.name);
        ZAVMessage source;
        ASSERT_TRUE(source.parse(c.line, c.sender, 9));
        ZAVMessage fresh;
        fresh.readdress(source, c.target);
        // The fresh message is the yardstick, its values being checked against the table in
        // AdaptsTheMessageForTheJudges; a difference here can come only from what the reused one
        // held before.
        reused.readdress(source, c.target);
        EXPECT_EQ(argsOf(reused), argsOf(fresh));
        EXPECT_EQ(text(reused), text(fresh));
        EXPECT_EQ(text(reused.senderType), text(fresh.senderType));
        EXPECT_EQ(reused.index, fresh.index);
        EXPECT_EQ(reused.subCode, fresh.subCode);
    }
}

TEST(ZAVMessage, FramedBytesAreTheBytesOfTheFramedMessage)
{
    const std::u16string longLine(300, u'b');
    // Chosen for where the two ways of framing could part: nothing to frame, a percent sign,
    // characters beyond ASCII, and a text longer than the 255 characters that are sent.
    const char16_t* const texts[] = {u"", u"XR", u"NTEvent 100%", u"P05Ren\u00e9e", u"M01\u0141x", longLine.c_str()};
    for (int mode : {0, 1, 2}) {
        for (const char16_t* t : texts) {
            SCOPED_TRACE(narrow(t).substr(0, 20) + " mode " + std::to_string(mode));
            ZAVMessage message(mode, u"%s", t);
            // The old content shows that framedBytes replaces the output instead of appending to
            // it.
            std::string framed = "left over";
            ZAVMessage::framedBytes(mode, vcore::str(t), framed);
            EXPECT_EQ(framed, std::string(message.getStr()));
        }
    }
}

TEST(ZAVMessage, ReaddressIntoItself)
{
    ZAVMessage m;
    ASSERT_TRUE(m.parse(u"E013LzV+2A2", u"calc", 1));
    // Source and destination are one object, so readdress must not overwrite a field it has yet to
    // read. The V and the level 2 go, and the element number 01 stays.
    EXPECT_TRUE(m.readdress(m, u"judges"));
    EXPECT_EQ(text(m), u"E013Lz+2A");
}

TEST(ZAVMessage, JudgesViewOfElementLists)
{
    // Trailing V, B and level digits go, also several in a row as in CCoSp3V2, while a final star
    // stays. Elements beginning with d, f, k or p are dropped along with empty parts, and no stray
    // plus remains. The last rows fix the short forms: AV, V and 4 stay as they are, but ABV gives
    // A.
    struct {
        const char16_t* list;
        const char16_t* view;
    } const rows[] = {
        {u"3LzV+CCoSp4+StSqB*", u"3Lz+CCoSp+StSq*"},
        {u"3Lz+3T", u"3Lz+3T"},
        {u"CCoSp3V2", u"CCoSp"},
        {u"dHe+fX+kY+pZ", u""},
        {u"++3A+", u"3A"},
        {u"", u""},
        {u"SlSt4*", u"SlSt*"},
        {u"ChSqB", u"ChSq"},
        {u"AV", u"AV"},
        {u"ABV", u"A"},
        {u"V", u"V"},
        {u"4", u"4"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(narrow(r.list));
        // Must be gone afterwards even where the view is empty.
        vcore::str out(u"old");
        ZAVMessage::judgeElementCodes(vcore::str(r.list), out);
        EXPECT_EQ(text(out), r.view);
        vcore::str same(r.list);
        ZAVMessage::judgeElementCodes(same, same);
        EXPECT_EQ(text(same), r.view) << "the list may be the output";
    }
}
