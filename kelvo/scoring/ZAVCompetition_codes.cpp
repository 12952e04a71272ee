// The code tables: what the calculation server's code letters and element codes stand for.

#include "kelvo/scoring/ZAVCompetition.h"

#include "framework/core/strtokens.h"

#include <cstdio>

using vcore::str;

namespace {

// ASCII only: the letters arrive as 8-bit characters and must not follow any locale.
char lowerAscii(char c)
{
    // The two cases of an ASCII letter lie 32 apart, so 'S' (83) becomes 's' (115); digits and
    // bytes above 0x7F come back unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The 8-bit code as the wide character of the same value.
char16_t wide(char c)
{
    return static_cast<char16_t>(static_cast<unsigned char>(c));
}

// Returns null for a letter without a name, where the other lookups here answer "Other":
// setCategory needs the difference to go on to the customized levels.
const char16_t* levelName(char code)
{
    switch (lowerAscii(code)) {
    case 'j': return u"Junior";
    case 'm': return u"Mixed Age";
    case 'n': return u"Novice";
    case 'r': return u"Basic Novice";
    case 's': return u"Senior";
    case 't': return u"Basic Novice A";
    case 'u': return u"Basic Novice B";
    case 'v': return u"Advanced Novice";
    default: return nullptr;
    }
}

const char16_t* genderName(char code)
{
    switch (lowerAscii(code)) {
    case 'f': return u"Female";
    case 'm': return u"Male";
    case 't': return u"Teams";
    default: return u"Other";
    }
}

// Knows lower-case letters only, as does the segment lookup below; the level and gender lookups
// fold the case themselves. Callers therefore pass a code that is already lowered.
const char16_t* disciplineName(char code)
{
    switch (code) {
    case 'd': return u"Dance";
    case 'm': return u"Mixed";
    case 'p': return u"Pairs";
    case 's': return u"Single";
    case 't': return u"Synchronized";
    default: return u"Other";
    }
}

const char16_t* segmentTypeName(char code)
{
    switch (code) {
    case 'c': return u"Pattern Dance";
    case 'd': return u"Pattern Dance with Keypoints";
    case 'f': return u"Free program/Dance";
    case 'o': return u"Original Dance";
    case 'q': return u"Qualifying Free Skating";
    case 's': return u"Short program";
    default: return u"Other";
    }
}

// The case of the code is significant: 'E' is Argentine Tango and 'e' is Fourteenstep. A code must
// reach this table as received, without passing through lowerAscii.
struct Dance {
    char code;
    const char16_t* name;
    const char16_t* shortCode;
    const char16_t* definition;
};

// "u" (Argentine Tango) depends on the segment and is handled apart.
const Dance kDances[] = {
    {'A', u"Swing Dance", u"SD", u"2"},
    {'B', u"Dutch Waltz", u"DW", u"2"},
    {'C', u"Willow Waltz", u"WiW", u"2"},
    {'D', u"Rhythm Blues", u"RB", u"3"},
    {'E', u"Argentine Tango", u"AT", u"2"},
    {'F', u"Tea-Time Foxtrott", u"TTF", u"2,2"},
    {'G', u"Tea-Time Foxtrott", u"TTF", u"2"},
    {'H', u"Finnstep", u"FS", u"2"},
    {'a', u"Austrian Waltz", u"OW", u"2,2"},
    {'b', u"Ravensburger Waltz", u"RW", u"2,2"},
    {'c', u"Yankee Polka", u"YP", u"2,2"},
    {'d', u"Midnight Blues", u"MB", u"2,2"},
    {'e', u"Fourteenstep", u"FO", u"4"},
    {'f', u"Foxtrot", u"FT", u"4"},
    {'g', u"Rocker Foxtrot", u"RF", u"4"},
    {'h', u"European Waltz", u"EW", u"2"},
    {'i', u"American Waltz", u"AW", u"2"},
    {'j', u"Westminster Waltz", u"WW", u"2,2"},
    {'k', u"Viennese Waltz", u"VW", u"3"},
    {'l', u"Starlight Waltz", u"SW", u"2,2"},
    {'m', u"Golden Waltz", u"GW", u"2,2"},
    {'n', u"Kilian", u"KI", u"6"},
    {'o', u"Quickstep", u"QS", u"4"},
    {'p', u"Paso Doble", u"PD", u"3"},
    {'q', u"Rhumba", u"RH", u"4"},
    {'r', u"Cha-Cha Congelado", u"CC", u"2"},
    {'s', u"Silver Samba", u"SS", u"2,2"},
    {'t', u"Tango", u"TA", u"2"},
    {'v', u"Tango Romantica", u"TR", u"2,2"},
    {'w', u"Blues", u"BL", u"3"},
    {'x', u"Finnstep", u"FS", u"2,2"},
    {'y', u"Tango Fiesta", u"TF", u"3"},
    {'z', u"Tango Canasta", u"TC", u"3"},
};

// An element type as it reads once reduceElementPart has taken variant and level off. "SP" and
// "Sp" have different names, so the lookup depends on a comparison that respects case.
struct ElementType {
    const char16_t* part;
    const char16_t* name;
};

const ElementType kElementTypes[] = {
    {u"B", u"Block"},
    {u"BSS", u"Block Steps"},
    {u"C", u"Circle"},
    {u"Ch", u"Choreo Element"},
    {u"CSS", u"Circle Steps"},
    {u"Cr", u"Creative Element"},
    {u"GL", u"Group Lift"},
    {u"I", u"Intersection Element"},
    {u"L", u"Line"},
    {u"ME", u"Move Element"},
    {u"MF", u"Moves in field"},
    {u"MI", u"Moves in isolation"},
    {u"NHE", u"No Hold Element"},
    {u"NHSS", u"No Hold Steps"},
    {u"Mi", u"Mixed Element"},
    {u"Pa", u"Pair Element"},
    {u"SySp", u"Synchronized Spin"},
    {u"PA", u"Pair Element"},
    {u"SE", u"Spiral Element"},
    {u"SP", u"Spin"},
    {u"W", u"Wheel"},
    {u"Wh", u"Wheel"},
    {u"Co", u"Combined Element"},
    {u"PB", u"Pivoting Block"},
    {u"PL", u"Pivoting Line"},
    {u"Sp", u"Synchronized Spin"},
    {u"TW", u"Traveling Wheel"},
    {u"TC", u"Traveling Circle"},
    {u"AB", u"Artistic Block"},
    {u"AC", u"Artistic Circle"},
    {u"AL", u"Artistic Line"},
    {u"AW", u"Artistic Wheel"},
    {u"P", u"Pivoting Element"},
    {u"TE", u"Twizzle Element"},
};

// A synchronized element part without its variant ("V", "V1", ...) and level: the element type.
void reduceElementPart(str& part)
{
    // "PB4V1" loses "V1" to become "PB4", then the level digit to become "PB", which the table
    // knows as Pivoting Block. The variant has to go first, since the level is looked for at the
    // end of the text.
    const char16_t* t = part.getWCStr();
    uint32_t n = part.len();
    if (n > 3 && t[n - 2] == u'V' && isDigit(t[n - 1])) {
        part.remove(static_cast<int>(n) - 2, 2);
        n -= 2;
    }
    t = part.getWCStr();
    if (n > 2 && t[n - 1] == u'V') {
        part.remove(static_cast<int>(n) - 1, 1);
        --n;
    }
    t = part.getWCStr();
    // Parts led by these lower-case letters are no element types.
    if (n && (t[0] == u'd' || t[0] == u'f' || t[0] == u'k' || t[0] == u'p')) {
        // The emptied part matches no table entry; if it is the last part of the code, the stored
        // name is empty.
        part.clear();
        return;
    }
    // A digit or "B" counts as a level only right after a letter: "L4" and "LB" both become "L",
    // while "L12" stays whole.
    if (n >= 2 && isAsciiLetter(t[n - 2]) && (isDigit(t[n - 1]) || t[n - 1] == u'B'))
        part.remove(static_cast<int>(n) - 1, 1);
    else if (n > 2 && t[n - 1] == u'*' && isAsciiLetter(t[n - 3]) &&
             (isDigit(t[n - 2]) || t[n - 2] == u'B'))
        part.remove(static_cast<int>(n) - 2, 1);
}

} // namespace

// A letter in the level table wins over the customized range: 'j' is Junior although it lies
// between 'a' and 'k', whereas 'c' gives "Customized Level C" and '3' gives "Customized Level 3".
// A null name is stored as an empty one.
void ZAVCompetition::setCategory(char level, char gender, char discipline, const char16_t* name)
{
    // The leading :: is needed because the member levelName hides the function of the same name
    // inside this method; the gender and discipline lookups below are called the same way.
    const char16_t* levelText = ::levelName(level);
    if (levelText) {
        levelName = levelText;
    } else if (level >= '0' && level <= '9') {
        levelName.sprintf(u"Customized Level %c", wide(level));
    } else if (level >= 'a' && level <= 'k') {
        // Tested as received: an upper-case letter without a name of its own is "Other".
        levelName.sprintf(u"Customized Level %c", wide(upperAscii(level)));
    } else {
        levelName = u"Other";
    }
    genderName = ::genderName(gender);
    disciplineCode = lowerAscii(discipline);
    disciplineName = ::disciplineName(disciplineCode);
    categoryName = name ? name : u"";
    categoryName.trimStr(u" ");
}

// Call this before setDance: that method reads segmentCode to pick the Argentine Tango definition,
// and a later change of segment does not update a dance already set.
void ZAVCompetition::setSegment(char code, const char16_t* name)
{
    segmentCode = lowerAscii(code);
    segmentTypeName = ::segmentTypeName(segmentCode);
    segmentName = name ? name : u"";
    segmentName.trimStr(u" ");
}

// Fills name, short code and definition together, so 'D' gives Rhythm Blues, "RB" and "3", while
// 'd' gives Midnight Blues, "MB" and "2,2".
void ZAVCompetition::setDance(char code)
{
    if (code == 'u') {
        danceName = u"Argentine Tango";
        danceCode = u"AT";
        // Danced as one sequence of two where the key points are judged, else twice two.
        danceDefinition = segmentCode == 'd' ? u"2" : u"2,2";
        return;
    }
    for (const Dance& dance : kDances) {
        if (dance.code != code)
            continue;
        danceName = dance.name;
        danceCode = dance.shortCode;
        danceDefinition = dance.definition;
        return;
    }
    // An unknown code empties all three fields, so nothing of the previous dance stays behind.
    danceName.clear();
    danceCode.clear();
    danceDefinition.clear();
}

// Reduces the parts between the plus signs one by one and keeps the result of the last: "B4+L3"
// runs through "Block" and ends as "Line". The entry's code field then holds this name instead of
// the code. A null or empty code stores an empty name, and a number without an entry returns false
// before anything is changed.
bool ZAVCompetition::setElementTypeName(const char16_t* n, const char16_t* code)
{
    ZAVElementEntry* entry = entryFor(n);
    if (!entry)
        return false;
    const str whole(code ? code : u"");
    vcore::strtokens_var parts(u"+");
    parts.splitStr(whole);
    str name;
    for (uint32_t i = 0; i < parts.count(); ++i) {
        str part(parts[static_cast<int>(i)]);
        reduceElementPart(part);
        std::printf("element=%s\r\n", part.getStr());
        // The reduced text is the fallback name for a part the table does not list.
        name = part;
        for (const ElementType& type : kElementTypes) {
            if (part == type.part) {
                name = type.name;
                break;
            }
        }
    }
    entry->code = name;
    return true;
}
