/*
 * Pins down what the settings file class accepts, what it keeps in memory and the exact bytes it
 * saves. A typical test writes raw bytes, loads them, looks values up by "section.key", saves and
 * compares the result with a UTF-16 text. Many load the saved file once more, because whatever is
 * saved has to read back to the same entries. Others cover the bounds on size, lines and line
 * length, and what lies in the folder after a save. Names are relative to the current folder.
 */
#include "framework/core/iniFile.h"
#include "tests/support/namedPipe.h"
#include "tests/support/standardError.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using vcore::iniFile;
using vcore::str;
using vtest::readFile;
using vtest::writeFile;

namespace {

// UTF-16LE with the byte-order mark, as every saved settings file is.
std::string utf16(const std::u16string& text)
{
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        // Low byte first: U+0416 becomes 16 04.
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// Widens each byte to the character of the same value. Going through unsigned char keeps E9 as
// 00E9; a signed char could turn it into FFE9.
std::u16string wide(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s)
        out.push_back(c);
    return out;
}

// Keeps the low byte of each character up to the closing zero, which is enough for ASCII texts.
std::string text(const char16_t* s)
{
    std::string out;
    for (; *s; ++s)
        out.push_back(static_cast<char>(*s));
    return out;
}

std::vector<std::string> sections(const iniFile& ini)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < ini.sectionCount(); ++i)
        out.push_back(text(ini.section(i)));
    return out;
}

std::vector<std::string> filesHere()
{
    std::vector<std::string> out;
    DIR* d = ::opendir(".");
    // Names with a leading point are left out, and with them the folder's own two entries. The
    // rest comes in the order the system gives, so tests that expect more than one name sort the
    // list first.
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.')
            out.push_back(e->d_name);
    ::closedir(d);
    return out;
}

// One sample of what a file may hold: a value with and without blanks round the equals sign, two
// kinds of comment, a line that is no entry and a quoted value.
const std::string kStationLines = "[zav]\nip = 192.168.0.5\nport=1010\n; note\nRem old\nx\n[gui]\nfullscreen = \"0\"\n";
// The same settings as the writer lays them out: comments and the line without an equals sign are
// gone, entries are indented by two blanks, and an empty line precedes each header, even the
// first.
const std::u16string kStationSaved =
    u"\r\n[zav]\r\n  ip = 192.168.0.5\r\n  port = 1010\r\n\r\n[gui]\r\n  fullscreen = 0\r\n";

} // namespace

TEST(IniFile, LoadsEntriesAndSections)
{
    writeFile("station.ini", kStationLines);
    iniFile ini(u"station.ini");
    EXPECT_EQ(text(ini.getS(u"zav.ip")), "192.168.0.5");
    EXPECT_EQ(text(ini.getS(u"zav.port")), "1010");
    EXPECT_EQ(text(ini.getS(u"gui.fullscreen")), "0") << "the quotes are dropped";
    // The line "x" has no equals sign, so it gives a key neither at the top nor in its section.
    EXPECT_FALSE(ini.defined(u"x"));
    EXPECT_FALSE(ini.defined(u"zav.x"));
    EXPECT_EQ(sections(ini), (std::vector<std::string>{"zav", "gui"}));
    EXPECT_EQ(text(ini.filename()), "station.ini");
    EXPECT_TRUE(ini.get(u"zav.port").isS()) << "read values are texts";
    EXPECT_EQ(ini.get(u"zav.port").getI(), 1010);
}

TEST(IniFile, SavesUtf16WithTheMarkByteForByte)
{
    writeFile("station.ini", kStationLines);
    iniFile ini(u"station.ini");
    ASSERT_TRUE(ini.save(u"saved.ini"));
    EXPECT_EQ(readFile("saved.ini"), utf16(kStationSaved));
    // A successful save under another name makes that the object's file name.
    EXPECT_EQ(text(ini.filename()), "saved.ini");
    // The first save changes the layout. From then on loading and saving must give the same bytes
    // again.
    iniFile again(u"saved.ini");
    ASSERT_TRUE(again.save(u"again.ini"));
    EXPECT_EQ(readFile("again.ini"), readFile("saved.ini")) << "a saved file reads back to itself";
}

TEST(IniFile, EveryInputEncodingReadsTheSame)
{
    const std::u16string lines = wide(kStationLines);
    struct Row {
        const char* name;
        std::string bytes;
    };
    std::u16string crlf;
    for (char16_t c : lines)
        crlf += c == u'\n' ? std::u16string(u"\r\n") : std::u16string(1, c);
    const std::u16string noFinalFeed = lines.substr(0, lines.size() - 1);
    // The rows hold the same lines in different bytes, so one expected list of sections and one
    // saved file serve them all. The marks tell the encodings apart; without one, a byte is a
    // character.
    const Row rows[] = {
        {"EightBit", kStationLines},
        {"EightBitWithCrLf", std::string(crlf.begin(), crlf.end())},
        {"EightBitWithoutFinalFeed", std::string(noFinalFeed.begin(), noFinalFeed.end())},
        {"Utf16", utf16(lines)},
        {"Utf16WithCrLf", utf16(crlf)},
        {"Utf8WithMark", "\xEF\xBB\xBF" + kStationLines},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile("in.ini", row.bytes);
        iniFile ini;
        ASSERT_TRUE(ini.load(u"in.ini"));
        EXPECT_EQ(sections(ini), (std::vector<std::string>{"zav", "gui"}));
        ASSERT_TRUE(ini.save(u"out.ini"));
        EXPECT_EQ(readFile("out.ini"), utf16(kStationSaved));
    }
}

TEST(IniFile, EightBitCharactersAreTheirByteValues)
{
    writeFile("in.ini", "[s]\nname = Ren\xE9\n");
    iniFile ini(u"in.ini");
    // Without a mark the single byte E9 is the character U+00E9. It is not treated as a piece of
    // UTF-8.
    EXPECT_EQ(std::u16string(ini.getS(u"s.name")), u"Ren\u00e9");
    ini.set(u"s.other", u"\u0416");
    ASSERT_TRUE(ini.save(u"out.ini"));
    // The file came in as eight-bit text, but saving is in UTF-16, so a character that fits no
    // single byte can be added and kept.
    EXPECT_EQ(readFile("out.ini"), utf16(u"\r\n[s]\r\n  name = Ren\u00e9\r\n  other = \u0416\r\n"));
    iniFile back(u"out.ini");
    EXPECT_EQ(std::u16string(back.getS(u"s.other")), u"\u0416");
}

TEST(IniFile, LinesTheLoaderSkips)
{
    writeFile("in.ini",
              "// comment = 1\n"
              "; comment = 2\n"
              "rem comment = 3\n"
              "REMARK = 4\n"
              "remote = 5\n"
              "= 6\n"
              "  = 7\n"
              "no equals sign\n"
              "\t key \t = \t value \t \r\n"
              "empty =\n"
              "a = b = c\n");
    iniFile ini(u"in.ini");
    EXPECT_FALSE(ini.defined(u"remark")) << "every line starting with rem is a comment";
    EXPECT_FALSE(ini.defined(u"remote"));
    EXPECT_EQ(text(ini.getS(u"key")), "value");
    EXPECT_TRUE(ini.defined(u"empty"));
    EXPECT_EQ(text(ini.getS(u"empty")), "");
    // Only the first equals sign divides the line; later ones belong to the value.
    EXPECT_EQ(text(ini.getS(u"a")), "b = c");
    ASSERT_TRUE(ini.save(u"out.ini"));
    // Just the three lines with a key remain. Blanks and tabs round key and value are gone, and an
    // empty value still gets the blank after its equals sign.
    EXPECT_EQ(readFile("out.ini"), utf16(u"  key = value\r\n  empty = \r\n  a = b = c\r\n"));
}

TEST(IniFile, QuotesAndSectionNamesAsWritten)
{
    writeFile("in.ini", "[ zav ]\nspaced = \"a b\"\nopen = \"ab\nlone = \"\n[\nplain = 1\n[x\ny = 2\n");
    iniFile ini(u"in.ini");
    // Blanks inside the brackets belong to the section name and so to the key's prefix.
    EXPECT_EQ(text(ini.getS(u" zav .spaced")), "a b");
    EXPECT_EQ(text(ini.getS(u" zav .open")), "a") << "first and last character go, whatever the last is";
    EXPECT_EQ(text(ini.getS(u" zav .lone")), "");
    EXPECT_EQ(text(ini.getS(u"plain")), "1") << "an empty section name gives no prefix";
    EXPECT_EQ(text(ini.getS(u"y")), "2") << "\"[x\" is the empty section too";
    // A header's name is the line without its first and last character, so "[x" loses the x and
    // gives the same empty name as "[". Each header still counts in the list, even under a
    // repeated name.
    EXPECT_EQ(sections(ini), (std::vector<std::string>{" zav ", "", ""}));
}

TEST(IniFile, ValuesThatWouldNotReadBackAreQuoted)
{
    iniFile ini;
    struct Row {
        const char16_t* key;
        const char16_t* value;
        const char16_t* written;
    };
    // The loader trims blanks and takes off one pair of quotes. A value that begins or ends with a
    // blank, or begins with a quote, therefore gets one more pair for the loader to remove: "q"
    // with its quotes is written as ""q"". Quotes further inside need nothing.
    const Row rows[] = {
        {u"s.lead", u" x", u"\" x\""},
        {u"s.trail", u"x\t", u"\"x\t\""},
        {u"s.quote", u"\"q\"", u"\"\"q\"\""},
        {u"s.half", u"\"q", u"\"\"q\""},
        {u"s.inner", u"a \"b\" c", u"a \"b\" c"},
        {u"s.plain", u"x", u"x"},
    };
    std::u16string expected = u"\r\n[s]\r\n";
    for (const Row& row : rows) {
        ini.set(row.key, row.value);
        // The + 2 skips the "s." of the key, which the header already says.
        expected += std::u16string(u"  ") + (row.key + 2) + u" = " + row.written + u"\r\n";
    }
    ASSERT_TRUE(ini.save(u"q.ini"));
    EXPECT_EQ(readFile("q.ini"), utf16(expected));
    iniFile back(u"q.ini");
    for (const Row& row : rows)
        EXPECT_EQ(std::u16string(back.getS(row.key)), row.value) << text(row.key);
}

TEST(IniFile, KeysThatWouldNotReadBackInTheirSectionAreWrittenWhole)
{
    struct Row {
        const char* name;
        const char* line;
        const char16_t* key;
    } rows[] = {
        {"empty name", "zav. = 1", u"zav."},
        {"empty section", ".x = 2", u".x"},
        {"blank at the name's start", "a. b = 3", u"a. b"},
        {"name read as a comment", "a.rem = 4", u"a.rem"},
        {"name read as a semicolon comment", "a.;c = 5", u"a.;c"},
        {"name read as a slash comment", "a.//d = 6", u"a.//d"},
        {"name read as a section", "a.[b] = 7", u"a.[b]"},
    };
    // Written under a header, each of these names would be lost or changed on loading: "rem" would
    // start a comment, "[b]" a new section, and the blank before "b" would be trimmed. So the
    // writer puts the whole key on the line, without a header.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The section that follows shows that a key written whole does not disturb the entries
        // after it.
        writeFile("in.ini", std::string(row.line) + "\n[s]\nkey = x\n");
        iniFile ini(u"in.ini");
        // The value is the last character of the line, a single digit in each row.
        const std::string value(1, row.line[std::string(row.line).size() - 1]);
        ASSERT_EQ(text(ini.getS(row.key)), value);
        ASSERT_TRUE(ini.save(u"out.ini"));
        EXPECT_EQ(readFile("out.ini"), utf16(u"  " + std::u16string(row.key) + u" = " + wide(value) +
                                             u"\r\n\r\n[s]\r\n  key = x\r\n"));
        iniFile back(u"out.ini");
        EXPECT_EQ(text(back.getS(row.key)), value);
        EXPECT_EQ(text(back.getS(u"s.key")), "x");
    }
}

TEST(IniFile, SectionNamesWithPointsAndEqualsSignsReadBack)
{
    writeFile("in.ini", "[a.b=c]\nk = 9\n[x=1.y]\nk = 8\n");
    iniFile ini(u"in.ini");
    ASSERT_EQ(text(ini.getS(u"a.b=c.k")), "9");
    ASSERT_EQ(text(ini.getS(u"x=1.y.k")), "8");
    ASSERT_TRUE(ini.save(u"out.ini"));
    // Cut at its first point, "a.b=c.k" would leave the name "b=c.k", which loads as key "b" with
    // the value "c.k". So the cut moves on to the next point. For "x=1.y.k" the first point
    // already works: the name "y.k" reads back, and the whole key is the same although the header
    // differs from the one loaded.
    EXPECT_EQ(readFile("out.ini"), utf16(u"\r\n[a.b=c]\r\n  k = 9\r\n\r\n[x=1]\r\n  y.k = 8\r\n"))
        << "a key is cut at its first point after which its name reads back";
    iniFile back(u"out.ini");
    EXPECT_EQ(text(back.getS(u"a.b=c.k")), "9");
    EXPECT_EQ(text(back.getS(u"x=1.y.k")), "8");
}

TEST(IniFile, AZeroEndsItsLine)
{
    // The lengths are given because a string made from a plain literal would end at the zero.
    const std::string lines[] = {"[zav]", std::string("\0x = 1", 6), std::string("ip = 1.2\0 junk", 14),
                                 std::string("port\0 = 5", 9), std::string("name \0= 6", 9), "end = 7"};
    std::string file;
    for (const std::string& line : lines)
        file += line + "\n";
    writeFile("in.ini", file);
    iniFile ini(u"in.ini");
    EXPECT_FALSE(ini.defined(u"zav.")) << "a line that starts with a zero gives no key";
    EXPECT_EQ(text(ini.getS(u"zav.ip")), "1.2");
    EXPECT_FALSE(ini.defined(u"zav.port")) << "the equals sign after the zero is not read";
    EXPECT_FALSE(ini.defined(u"zav.name"));
    EXPECT_EQ(text(ini.getS(u"zav.end")), "7");
    ASSERT_TRUE(ini.save(u"out.ini"));
    // A zero in the value shortens it to "1.2", and the junk behind it is not kept. Where the zero
    // stands before the equals sign, the line counts as having none and is dropped.
    EXPECT_EQ(readFile("out.ini"), utf16(u"\r\n[zav]\r\n  ip = 1.2\r\n  end = 7\r\n"));
}

TEST(IniFile, TypedValuesAreWrittenAsText)
{
    iniFile ini;
    ini.set(u"top", vcore::varI(1));
    ini.set(u"n.real", vcore::varF(0.1));
    ini.set(u"n.flag", vcore::varB(true));
    ini.set(u"n.negative", vcore::varI(-5));
    // Written in full, "second" would become a line of its own and no longer be part of this value
    // when loaded.
    ini.set(u"n.line", u"first\nsecond");
    ASSERT_TRUE(ini.save(u"t.ini"));
    EXPECT_EQ(readFile("t.ini"),
              utf16(u"  top = 1\r\n\r\n[n]\r\n  real = 0.1\r\n  flag = TRUE\r\n  negative = -5\r\n  line = first\n"))
        << "a top key comes first without an empty line; a line is cut after its first line feed";
}

TEST(IniFile, LookupsIgnoreCaseAndDefaultsAreAdded)
{
    writeFile("in.ini", kStationLines);
    iniFile ini(u"in.ini");
    EXPECT_EQ(text(ini.getS(u"ZAV.IP")), "192.168.0.5");
    EXPECT_TRUE(ini.get(u"zav.missing").isEmpty());
    EXPECT_FALSE(ini.defined(u"zav.missing")) << "get without default adds nothing";
    // Asking with a default stores the default as an entry, so it also turns up in the saved file
    // below.
    EXPECT_EQ(ini.get(u"zav.udp", vcore::varI(1888)).getI(), 1888);
    EXPECT_EQ(text(ini.getS(u"zav.name", u"judge")), "judge");
    // Indexing adds the key, yet defined() answers false as long as its value is empty.
    ini[u"zav.blank"];
    EXPECT_FALSE(ini.defined(u"zav.blank")) << "added empty";
    // Finds the existing entry despite the capitals and changes its value; the entry keeps its
    // place and its first spelling, as the saved text shows.
    ini.set(u"ZAV.IP", u"10.0.0.1");
    ASSERT_TRUE(ini.save(u"out.ini"));
    EXPECT_EQ(readFile("out.ini"),
              utf16(u"\r\n[zav]\r\n  ip = 10.0.0.1\r\n  port = 1010\r\n\r\n[gui]\r\n  fullscreen = 0\r\n"
                    u"\r\n[zav]\r\n  udp = 1888\r\n  name = judge\r\n  blank = 0\r\n"))
        << "keys added later go under a repeated header at the end; an empty value is written as "
           "a variant writes it, 0";
    iniFile back(u"out.ini");
    EXPECT_EQ(back.get(u"zav.udp").getI(), 1888);
    EXPECT_EQ(text(back.getS(u"zav.ip")), "10.0.0.1");
    // The repeated header is listed twice, while its keys are found under the one prefix.
    EXPECT_EQ(sections(back), (std::vector<std::string>{"zav", "gui", "zav"}));
}

TEST(IniFile, LoadingMergesAndTheLaterFileWins)
{
    writeFile("a.ini", "[zav]\nip = 1\nport = 2\n");
    writeFile("b.ini", "[ZAV]\nIP = 3\n[new]\nk = v\n");
    iniFile ini(u"a.ini");
    ASSERT_TRUE(ini.load(u"b.ini"));
    EXPECT_EQ(text(ini.getS(u"zav.ip")), "3");
    EXPECT_EQ(text(ini.getS(u"zav.port")), "2");
    EXPECT_EQ(text(ini.getS(u"new.k")), "v");
    // The entries of both files are merged, but the list of sections is that of the last file
    // loaded, in its spelling. The entries keep the spelling of the first file, which is what the
    // save writes.
    EXPECT_EQ(sections(ini), (std::vector<std::string>{"ZAV", "new"}));
    ASSERT_TRUE(ini.save(u"m.ini"));
    EXPECT_EQ(readFile("m.ini"), utf16(u"\r\n[zav]\r\n  ip = 3\r\n  port = 2\r\n\r\n[new]\r\n  k = v\r\n"));
}

TEST(IniFile, MissingFileChangesNothingButTheName)
{
    writeFile("a.ini", "k = v\n");
    iniFile ini(u"a.ini");
    EXPECT_FALSE(ini.load(u"missing.ini"));
    EXPECT_EQ(text(ini.getS(u"k")), "v");
    // A failed load still takes over the name and empties the list of sections; the entries stay.
    EXPECT_EQ(text(ini.filename()), "missing.ini");
    EXPECT_EQ(ini.sectionCount(), 0u);
}

TEST(IniFile, AFileBeyondTheBoundsOfASettingsFileIsNamedOnceAndNeitherReadNorReplaced)
{
    std::string manyLines;
    // Counts from 0 to 4096, which makes 4097 lines, one too many.
    for (int n = 0; n <= 4096; ++n)
        manyLines += "k" + std::to_string(n) + " = " + std::to_string(n) + "\n";
    std::string large = "[zav]\nport = 1\n";
    // The filler lines are comments of 1003 characters, and little more than a thousand of them
    // are needed, so only the bound on the size is passed.
    while (large.size() <= 1024 * 1024)
        large += "; " + std::string(1000, 'x') + "\n";
    // "port = " has 7 characters, so with 4090 digits the line has 4097.
    const struct {
        const char* name;
        std::string bytes;
        const char* why;
    } rows[] = {
        {"larger than a mebibyte", large, "it is larger than 1048576 bytes"},
        {"a line of 4097 characters", "[zav]\nport = " + std::string(4090, '7') + "\n",
         "it has a line longer than 4096 characters"},
        {"a UTF-16 line of 4097 characters", utf16(u"[zav]\nport = " + std::u16string(4090, u'7')),
         "it has a line longer than 4096 characters"},
        {"4097 lines", manyLines, "it has more than 4096 lines"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile("big.ini", row.bytes);
        iniFile ini;
        ini.set(u"zav.ip", u"kept");
        vtest::StandardError captured;
        EXPECT_FALSE(ini.load(u"big.ini"));
        EXPECT_EQ(captured.text(), std::string("\"big.ini\" is not read: ") + row.why + "\n");
        // The settings take their defaults, and what the program set stays.
        EXPECT_EQ(ini.get(u"zav.port", vcore::varI(1010)).getI(), 1010);
        EXPECT_EQ(text(ini.getS(u"zav.ip")), "kept");
        EXPECT_EQ(ini.sectionCount(), 0u);
        // Neither this settings file nor a fresh one replaces it.
        EXPECT_FALSE(ini.save());
        // An object that never loaded the file must refuse as well, since a save would destroy
        // content that no one has read.
        iniFile fresh;
        fresh.set(u"zav.port", u"1");
        EXPECT_FALSE(fresh.save(u"big.ini"));
        EXPECT_EQ(readFile("big.ini"), row.bytes);
        // The same single line as before: the two refused saves have added no message.
        EXPECT_EQ(captured.text(), std::string("\"big.ini\" is not read: ") + row.why + "\n");
    }
}

// A file at the reader's bounds is read. Written back as the writer writes (a blank before each
// key, blanks round the equals sign, CR LF, a section header after an empty line) it would be
// beyond them, so it is not written back: it stays as it is, and standard error says why.
TEST(IniFile, AFileAtTheBoundsOfASettingsFileIsRead)
{
    // The 7 characters of "port = " and 4089 digits make a line of exactly 4096. The header, this
    // line and the numbers 2 to 4095 make 4096 lines.
    std::string lines = "[zav]\nport = " + std::string(4089, '7') + "\n";
    for (int n = 2; n < 4096; ++n)
        lines += "k" + std::to_string(n) + " = " + std::to_string(n) + "\n";
    writeFile("full.ini", lines);
    iniFile ini;
    vtest::StandardError captured;
    ASSERT_TRUE(ini.load(u"full.ini"));
    EXPECT_EQ(text(ini.getS(u"zav.port")).size(), 4089u);
    EXPECT_EQ(text(ini.getS(u"zav.k4095")), "4095");
    EXPECT_EQ(captured.text(), "");
    // The writer's two blanks before the key push the longest line beyond 4096 characters, so the
    // save is refused although the load was not.
    EXPECT_FALSE(ini.save());
    EXPECT_EQ(readFile("full.ini"), lines);
    EXPECT_EQ(captured.text(), "\"full.ini\" is not written: it would have a line longer than 4096 characters\n");
}

// What a save writes, the loader reads: a save that would go beyond the bounds of a settings file
// writes nothing, leaves the file there byte for byte and is named in one line on standard error
// (which the caller is given too); a save at the bounds is written and reads back whole.
TEST(IniFile, ASaveItsLoaderWouldRefuseLeavesTheFileAsItWas)
{
    // Entries without a section, each written as "  kNNNN = <value>" CR LF: 12 characters and the
    // value; the file is UTF-16 behind its two-byte mark.
    struct Entries {
        int count;
        int valueLength;
        // The last entry's value, when it differs.
        int lastLength;
    };
    const auto fill = [](iniFile& ini, const Entries& e) {
        char key[16];
        for (int n = 0; n < e.count; ++n) {
            // Four digits keep each key at 5 characters, so the fixed part of a line is always the
            // same: 2 blanks, 5 for the key, 3 for the equals sign and its blanks, 2 for CR LF,
            // together 12.
            std::snprintf(key, sizeof key, "k%04d", n);
            const int length = n + 1 == e.count ? e.lastLength : e.valueLength;
            ini.set(wide(key).c_str(), std::u16string(static_cast<size_t>(length), u'v').c_str());
        }
    };
    // 524,287 characters and the mark make 1,048,576 bytes: 200 lines of 2,612 characters, then
    // one of 1,887.
    const int atMebibyte = 524287 - 200 * 2612 - 12;
    // The rows come in pairs, one exactly at a bound and one just beyond it. One character more is
    // two bytes more, so 1048578 is the next size after 1048576. The length of a line includes its
    // CR but not its line feed.
    const struct {
        const char* name;
        Entries entries;
        const char* why; // empty: written
    } rows[] = {
        {"a line of 4096 characters", {1, 4096 - 7, 4096 - 7}, ""},
        {"a line of 4097 characters", {1, 4097 - 7, 4097 - 7}, "it would have a line longer than 4096 characters"},
        {"4096 lines", {4096, 1, 1}, ""},
        {"4097 lines", {4097, 1, 1}, "it would have more than 4096 lines"},
        {"1048576 bytes", {201, 2600, atMebibyte}, ""},
        {"1048578 bytes", {201, 2600, atMebibyte + 1}, "it would be larger than 1048576 bytes"},
    };
    const std::string old = utf16(u"  old = 1\r\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile("s.ini", old);
        iniFile ini;
        // A one-character key for the line of a single entry: "  k = " and CR are 7 characters.
        if (row.entries.count == 1)
            ini.set(u"k", std::u16string(static_cast<size_t>(row.entries.valueLength), u'v').c_str());
        else
            fill(ini, row.entries);
        // Starts with filler, so a success must clear it and a failure must replace it.
        std::string said = "left over";
        vtest::StandardError captured;
        const bool saved = ini.save(u"s.ini", &said);
        // Nothing is left beside the file, whether it was written or not.
        std::vector<std::string> here = filesHere();
        std::sort(here.begin(), here.end());
        // The second name is the file that the capture of standard error itself writes to.
        EXPECT_EQ(here, (std::vector<std::string>{"s.ini", "standard-error.txt"}));
        if (!*row.why) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(said, "");
            EXPECT_EQ(captured.text(), "");
            iniFile back;
            ASSERT_TRUE(back.load(u"s.ini"));
            const std::u16string key = row.entries.count == 1 ? u"k" : u"k0000";
            EXPECT_EQ(text(back.getS(key.c_str())).size(), static_cast<size_t>(row.entries.valueLength));
            // A save replaces the old content and does not merge with it.
            EXPECT_FALSE(back.defined(u"old"));
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(readFile("s.ini"), old);
        const std::string line = std::string("\"s.ini\" is not written: ") + row.why;
        EXPECT_EQ(captured.text(), line + "\n");
        // The caller gets the same line, only without the line feed at its end.
        EXPECT_EQ(said, line);
    }
}

// A named pipe in the place of a settings file is no file to read: the load answers at once, as
// for a missing file, instead of waiting for a writer.
TEST(IniFile, ANamedPipeIsRefusedAtOnce)
{
    vtest::NamedPipe pipe("pipe.ini");
    ASSERT_TRUE(pipe.made());
    iniFile ini;
    ini.set(u"zav.ip", u"kept");
    // Starts as true, so the false checked below can only come from the load.
    bool loaded = true;
    EXPECT_TRUE(pipe.returnsWithin([&] { loaded = ini.load(u"pipe.ini"); }));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(text(ini.getS(u"zav.ip")), "kept");
}

TEST(IniFile, LoadingOpensReadOnly)
{
    writeFile("ro.ini", "k = v\n");
    ::chmod("ro.ini", 0444);
    iniFile ini;
    // Loading must not ask for write access, which a read-only settings file would refuse.
    EXPECT_TRUE(ini.load(u"ro.ini"));
    EXPECT_EQ(text(ini.getS(u"k")), "v");
    EXPECT_EQ(readFile("ro.ini"), "k = v\n");
}

TEST(IniFile, SavingReplacesTheFileWholeAndLeavesNothingBehind)
{
    writeFile("s.ini", "old = 1\n");
    iniFile ini(u"s.ini");
    ini.set(u"new", u"2");
    // Without a name the save goes to the file loaded before, and writes its old entry along with
    // the new one.
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile("s.ini"), utf16(u"  old = 1\r\n  new = 2\r\n"));
    EXPECT_EQ(filesHere(), (std::vector<std::string>{"s.ini"}));
    EXPECT_FALSE(ini.save(u"no/such/folder/s.ini"));
    // Unlike a failed load, a failed save does not change the object's file name.
    EXPECT_EQ(text(ini.filename()), "s.ini");
    EXPECT_EQ(text(ini.getS(u"new")), "2");
    iniFile unnamed;
    // There is no name to save under, neither given nor remembered.
    EXPECT_FALSE(unnamed.save());
}

TEST(IniFile, SavingRemovesWhatKilledSavesOfThatFileLeftBehind)
{
    // A save killed between writing its temporary file and the rename leaves that file behind;
    // one a minute old is nobody's any more. Every other name stays, and so does a fresh one,
    // which may be another save's at work.
    struct Row {
        const char* name;
        bool old;
        bool removed;
    };
    // A leftover is the saved file's name, a point, eight lower-case hexadecimal digits and
    // ".tmp". Each row that stays breaks one condition: something after ".tmp", capitals, seven
    // digits, no digits, another file's name, or too young an age.
    const Row rows[] = {
        {"s.ini.0a1b2c3d.tmp", true, true},
        {"s.ini.ffffffff.tmp", true, true},
        {"s.ini.0a1b2c3d.tmp.bak", true, false},
        {"s.ini.0A1B2C3D.tmp", true, false},
        {"s.ini.0a1b2c3.tmp", true, false},
        {"s.ini.tmp", true, false},
        {"t.ini.0a1b2c3d.tmp", true, false},
        {"s.ini.12345678.tmp", false, false},
    };
    for (const Row& row : rows) {
        writeFile(row.name, "left over");
        if (row.old) {
            // Sets the access and write times 120 seconds back, well past the minute after which a
            // leftover may go.
            const timespec twoMinutesAgo[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, row.name, twoMinutesAgo, 0), 0);
        }
    }
    iniFile ini;
    ini.set(u"kept", u"1");
    ASSERT_TRUE(ini.save(u"s.ini"));
    std::vector<std::string> expected{"s.ini"};
    for (const Row& row : rows)
        if (!row.removed)
            expected.push_back(row.name);
    // The folder is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> present = filesHere();
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, expected);
}

TEST(IniFile, RemoveByPrefixSortAndClear)
{
    writeFile("in.ini", "[zav]\nip = 1\nport = 2\n[zavx]\na = 3\n[gui]\nb = 4\n");
    iniFile ini(u"in.ini");
    ini.remove(u"zav");
    EXPECT_FALSE(ini.defined(u"zav.ip"));
    EXPECT_FALSE(ini.defined(u"zavx.a")) << "a prefix, not a section";
    EXPECT_TRUE(ini.defined(u"gui.b"));
    ini.set(u"Beta", u"2");
    ini.set(u"alpha", u"1");
    // Sorts without regard to case: by character value "Beta" would come before "alpha". The
    // sorted keys also put the two entries without a section before gui.b.
    ini.sort();
    ASSERT_TRUE(ini.save(u"sorted.ini"));
    EXPECT_EQ(readFile("sorted.ini"), utf16(u"  alpha = 1\r\n  Beta = 2\r\n\r\n[gui]\r\n  b = 4\r\n"));
    // An empty prefix fits any key, so this removes what is left.
    ini.remove(u"");
    EXPECT_FALSE(ini.defined(u"alpha"));
    iniFile empty;
    empty.sort();
    ini.set(u"x", u"1");
    // clear drops the entries and keeps the file name; create, further down, forgets the name too.
    ini.clear();
    EXPECT_FALSE(ini.defined(u"x"));
    EXPECT_EQ(text(ini.filename()), "sorted.ini");
    ini.create();
    EXPECT_EQ(ini.filename().len(), 0u);
}

TEST(IniFile, OddByteAtTheEndOfUtf16)
{
    // The last byte has no partner to form a UTF-16 character. It is read as a character by
    // itself, so the value becomes "vw".
    writeFile("odd.ini", utf16(u"k = v") + "w");
    iniFile ini(u"odd.ini");
    EXPECT_EQ(text(ini.getS(u"k")), "vw");
}

TEST(IniFile, ProgramsOwnFileByDefault)
{
    iniFile ini;
    // A null name chooses a file named after the running program. There is none here, so the load
    // fails, but the name it chose can still be read.
    EXPECT_FALSE(ini.load(nullptr));
    const std::string name = text(ini.filename());
    EXPECT_EQ(name.substr(name.find_last_of('/') + 1), "vcore_tests.ini");
}

TEST(IniFile, EntriesCopyTheirTexts)
{
    vcore::iniEntry a(u"Key", u"value");
    vcore::iniEntry b(a);
    // Changes the original after the copy was made. Had the two shared one text, b would change as
    // well.
    a.val().setS(u"changed");
    EXPECT_EQ(text(b.val().getS()), "value");
    // Comparing an entry with a text compares its key, without regard to case; the spelling itself
    // is kept, as the last check shows.
    EXPECT_TRUE(b == u"KEY");
    EXPECT_TRUE(b != u"other");
    vcore::iniEntry c;
    c = b;
    EXPECT_EQ(text(c.id()), "Key");
}
