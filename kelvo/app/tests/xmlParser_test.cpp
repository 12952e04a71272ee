/*
 * Feeds layout documents to xmlParser and compares the return value, the tree that was built and,
 * for refused input, the reason given. OwningParser records the top-level nodes as the reader
 * starts them, so that a test can print them as one line and free them afterwards. A table of
 * cases drives one parameterised test over text in memory. The XmlParserLoad tests first write a
 * file and then pass its name to load(). Those names are relative, so writing, loading and the
 * existence check must all see the same working directory.
 */
#include "kelvo/app/xmlParser.h"

#include "kelvo/app/tests/treeDump.h"
#include "kelvo/app/xmlNode.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The default parser, owning every top-level node it made.
class OwningParser : public xmlParser {
public:
    // Deletes the top-level nodes, last made first. Children are not in the list, so none is
    // deleted directly here.
    ~OwningParser() override
    {
        for (auto it = tops.rbegin(); it != tops.rend(); ++it)
            delete *it;
    }

    xmlNode* startElement(xmlNode* parent, const vcore::str& name) override
    {
        xmlNode* node = xmlParser::startElement(parent, name);
        // A null parent marks a top-level element. Children are printed as part of their parent's
        // tree, so listing them as well would make dump() show them twice.
        if (!parent)
            tops.push_back(node);
        return node;
    }

    // Every top-level tree, in document order, joined by " | ".
    std::string dump() const
    {
        std::string out;
        // The separator depends on the text gathered so far, so the first tree gets none and a
        // parser without nodes gives an empty string.
        for (xmlNode* top : tops)
            out += (out.empty() ? "" : " | ") + vtest::dumpTree(top);
        return out;
    }

    // Filled by startElement() and not cleared between parses: a parser used for several documents
    // would keep the trees of all of them, which is why loops below make a new one each time
    // round.
    std::vector<xmlNode*> tops;
};

// Widens each byte to one character without decoding, as the parser expects its text: the two
// bytes C3 A9 become two characters, not one. Any decoding seen in a result is therefore the
// parser's own work.
vcore::str bytes(const std::string& s)
{
    vcore::str text;
    std::u16string wide;
    // The loop variable is unsigned because a plain char may be signed, and byte E9 would then
    // widen to FFE9 instead of 00E9.
    for (unsigned char c : s)
        wide += static_cast<char16_t>(c);
    text.setWStr(wide.data(), static_cast<uint32_t>(wide.size()));
    return text;
}

// One document and what must come of it. The result and the tree are checked separately, since a
// parse that returns false may still leave the nodes it made before it stopped.
struct ParseCase {
    // Also becomes the test's name, so it may hold only letters, digits, blanks and hyphens, and
    // must stay unique once blanks and hyphens are gone.
    const char* name;
    std::string document;
    bool result;
    // In the notation of dump(): the tag, attributes in parentheses, children in braces, and " | "
    // between top-level trees.
    const char* tree;
};

// The rows pin down this reader's own rules, several of which differ from standard XML. True does
// not mean the document was complete: an element left open or a value without its closing quote
// still gives true. In the raw expected strings, \r and \n are a backslash and a letter, because
// the dump writes line ends escaped. In the row with lead bytes, E2 82 lacks its third byte, so
// each byte is taken as a character of its own, which the dump shows as C3 A2 and C2 82.
const ParseCase parseCases[] = {
    {"empty element with one attribute", R"(<uiPanel name="a"/>)", true, R"(uiPanel(name="a"))"},
    {"blank before equals stays in the name", R"(<uiPanel name = "a"></uiPanel>)", true,
     R"(uiPanel(name ="a"))"},
    {"blanks after equals are skipped", R"(<a x= "1" y=  "2"/>)", true, R"(a(x="1",y="2"))"},
    {"line end after a closing quote joins the value", "<uiText text=\"a\"\r\n  x=\"0\"/>", true,
     R"(uiText(text="a\r\n",x="0"))"},
    {"blank before the line end keeps the value", "<uiText text=\"a\" \r\n  x=\"0\"/>", true,
     R"(uiText(text="a",x="0"))"},
    {"line end after an element name joins the name", "<a\nv=\"1\"/>", true, R"(a\nv1)"},
    {"tabs separate", "<a\tv=\"1\"\tw=\"2\"/>", true, R"(a(v="1",w="2"))"},
    {"markup inside quotes stays in the value", R"(<a v="x>y/>z<w"/>)", true, R"(a(v="x>y/>z<w"))"},
    {"leading blanks and control bytes of a value go", "<a v=\"  \x01\x02x y \"/>", true,
     R"(a(v="x y "))"},
    {"UTF-8 in values is decoded", "<a v=\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\"/>", true,
     "a(v=\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\")"},
    {"a lead byte at the end of a value reads nothing beyond it", "<a v=\"caf\xE9\" w=\"\xE2\x82\"/>",
     true, "a(v=\"caf\xC3\xA9\",w=\"\xC3\xA2\xC2\x82\")"},
    {"element names and text are taken byte by byte", "<\xC3\xA9/>", true, "\xC3\x83\xC2\xA9"},
    {"nested elements in document order", R"(<a><b><c/></b><d/></a>)", true, R"(a{b{c},d})"},
    {"end tags match without regard to case", R"(<Panel><x/></PANEL>)", true, R"(Panel{x})"},
    {"comment between elements leaves no trace", R"(<a><b/><!-- a <b> c --><c/></a>)", true,
     R"(a{b,c})"},
    {"comment closed right after its opening", R"(<a><!----><b/></a>)", true, R"(a{b})"},
    {"the opening hyphens never close a comment", R"(<a><!--> <x/> --><b/></a>)", true, R"(a{b})"},
    {"comment before the root", "<!-- layout -->\n<a/>", true, R"(a)"},
    {"doctype leaves no trace", R"(<!DOCTYPE x><a/>)", true, R"(a)"},
    {"declaration at the start is skipped", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>",
     true, R"(a)"},
    {"declaration after white space is skipped", "  \n<?xml version=\"1.0\"?><a/>", true, R"(a)"},
    {"unfinished declaration builds nothing", R"(<?xml version="1.0" <a/>)", false, ""},
    {"processing instruction later ends the open element", R"(<a><?pi?><b/></a>)", false, R"(a | b)"},
    {"text between children becomes an unnamed attribute", "<a><b/>  hello world \n<c/></a>", true,
     R"(a(="hello world \n"){b,c})"},
    {"text outside any element is dropped", R"(hello<a/>)", true, R"(a)"},
    {"two attributes of one name are both kept", R"(<a n="1" n="2"/>)", true, R"(a(n="1",n="2"))"},
    {"mismatched end tag keeps what was read", R"(<a><b></c><d/></a>)", false, R"(a{b})"},
    {"end without an open element", R"(</a>)", false, ""},
    {"document ending inside an element", R"(<a><b x="1">)", true, R"(a{b(x="1")})"},
    {"two top-level elements", R"(<a/><b/>)", true, R"(a | b)"},
    {"only white space", "  \r\n\t ", true, ""},
    {"unterminated value", R"(<a v="abc)", true, R"(a)"},
};

// GoogleTest finds this function through the namespace of ParseCase, so it has to stay beside the
// type. Without it, a failure would print the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class XmlParserCases : public testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(XmlParserCases, BuildsTheTree)
{
    const ParseCase& c = GetParam();
    OwningParser parser;
    EXPECT_EQ(parser.parse(bytes(c.document)), c.result);
    EXPECT_EQ(parser.dump(), c.tree);
    // The root is the first top-level element, not the latest: for <a/><b/> it is a. Without any
    // element it stays null.
    EXPECT_EQ(parser.root, parser.tops.empty() ? nullptr : parser.tops.front());
}

// GoogleTest accepts only letters, digits and underscores in these names and wants each one
// unique, so the readable case names are converted here.
INSTANTIATE_TEST_SUITE_P(XmlParser, XmlParserCases, testing::ValuesIn(parseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             std::string name;
                             bool upper = true;
                             // Drops blanks and hyphens and capitalises the letter after each:
                             // "two top-level elements" becomes "TwoTopLevelElements".
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (*p == ' ' || *p == '-') {
                                     upper = true;
                                     continue;
                                 }
                                 name += upper ? static_cast<char>(std::toupper(*p)) : *p;
                                 upper = false;
                             }
                             return name;
                         });

// A default-made string is told apart from a document of white space, which also builds nothing
// but returns true in the table above.
TEST(XmlParser, EmptyTextWithoutBufferIsFalse)
{
    OwningParser parser;
    EXPECT_FALSE(parser.parse(vcore::str()));
    EXPECT_EQ(parser.root, nullptr);
}

// The reader reports in document order through its three callbacks.
TEST(XmlParser, CallbacksComeInDocumentOrder)
{
    // Each override logs and then forwards, so the log follows the order of the calls while
    // OwningParser still builds and frees a real tree.
    class Recorder : public OwningParser {
    public:
        xmlNode* startElement(xmlNode* parent, const vcore::str& name) override
        {
            log.push_back("start " + vtest::shown(name.getWCStr(), name.len()));
            return OwningParser::startElement(parent, name);
        }
        xmlNode* endElement(xmlNode* node) override
        {
            log.push_back("end " + vtest::shown(node->tag.getWCStr(), node->tag.len()));
            return OwningParser::endElement(node);
        }
        bool attribute(xmlNode* node, const vcore::str& name, const vcore::str& value) override
        {
            log.push_back("attr " + vtest::shown(name.getWCStr(), name.len()) + "=" +
                          vtest::shown(value.getWCStr(), value.len()));
            return OwningParser::attribute(node, name, value);
        }
        std::vector<std::string> log;
    } parser;

    EXPECT_TRUE(parser.parse(bytes(R"(<a x="1"><b y="2"/>t<c></c></a>)")));
    // The self-closing b reports an end just as the written </c> does. The text t arrives through
    // attribute() with an empty name, hence "attr =t".
    const std::vector<std::string> expected = {"start a", "attr x=1", "start b", "attr y=2", "end b",
                                               "attr =t",  "start c",  "end c",    "end a"};
    EXPECT_EQ(parser.log, expected);
}

// `levels` elements inside each other, each but the innermost holding a sibling of the next one
// that closes itself, a tag a line.
std::string nestedElements(uint32_t levels)
{
    std::string text;
    // Two levels give <e>, <s/>, <e>, </e>, </e>, each on its own line. With no more than four
    // characters before a line end, a deep document does not become one long line, which load()
    // would refuse for a different reason.
    for (uint32_t i = 0; i < levels; ++i)
        text += i + 1 < levels ? "<e>\n<s/>\n" : "<e>\n";
    for (uint32_t i = 0; i < levels; ++i)
        text += "</e>\n";
    return text;
}

// Counts the nodes from `node` down the chain of "e" children, passing over the "s" siblings. It
// loops rather than recurses, so depth costs no stack; null gives 0.
uint32_t depthOf(const xmlNode* node)
{
    uint32_t depth = 0;
    while (node) {
        ++depth;
        const xmlNode* next = nullptr;
        for (uint32_t i = 0; i < node->children.count(); ++i)
            if (node->children[i]->tag.compareI(u"e") == 0)
                next = node->children[i];
        node = next;
    }
    return depth;
}

// The bound itself is allowed and one level more is not. In the second document the first element
// too deep is the <s/> inside the innermost permitted e. parse() leaves what it had already made,
// so the tree still measures maxDepth, whereas load() leaves no root for such a document.
TEST(XmlParser, AnElementDeeperThanTheBoundEndsTheParseBeforeItIsMade)
{
    OwningParser atBound;
    EXPECT_TRUE(atBound.parse(vcore::str(nestedElements(xmlParser::maxDepth).c_str())));
    EXPECT_EQ(atBound.refused(), xmlParser::refusal::none);
    EXPECT_EQ(depthOf(atBound.root), xmlParser::maxDepth);

    OwningParser beyond;
    EXPECT_FALSE(beyond.parse(vcore::str(nestedElements(xmlParser::maxDepth + 1).c_str())));
    EXPECT_EQ(beyond.refused(), xmlParser::refusal::tooDeep);
    EXPECT_EQ(depthOf(beyond.root), xmlParser::maxDepth);
}

class XmlParserLoad : public testing::Test {
protected:
    // True for a directory as well as a file, since only the success of stat() counts.
    static bool exists(const char* name)
    {
        struct stat info {};
        return ::stat(name, &info) == 0;
    }
    // GoogleTest builds a new fixture for every test, so this parser starts unused in each.
    OwningParser parser;
};

TEST_F(XmlParserLoad, ReadsTheFileByTheNameGiven)
{
    ASSERT_TRUE(vtest::writeFile("layout.xml", "<uiWidget><uiPanel name=\"MAIN\"/></uiWidget>"));
    EXPECT_TRUE(parser.load(u"layout.xml"));
    EXPECT_EQ(parser.dump(), R"(uiWidget{uiPanel(name="MAIN")})");
}

TEST_F(XmlParserLoad, MissingFileIsFalseAndStaysMissing)
{
    EXPECT_FALSE(parser.load(u"ZAVJudgeGUI.xml"));
    EXPECT_EQ(parser.root, nullptr);
    // Guards against load() opening the file in a way that creates it.
    EXPECT_FALSE(exists("ZAVJudgeGUI.xml"));
}

TEST_F(XmlParserLoad, RefusesWhatIsNoReadableLayout)
{
    ASSERT_TRUE(vtest::writeFile("empty.xml", ""));
    // mkdir() fails if the name already exists, so this test needs a working directory without
    // leftovers from an earlier run.
    ASSERT_EQ(::mkdir("folder.xml", 0700), 0);
    EXPECT_FALSE(parser.load(u"empty.xml"));
    EXPECT_FALSE(parser.load(u"folder.xml"));
    EXPECT_FALSE(parser.load(u""));
    EXPECT_FALSE(parser.load(nullptr));
    EXPECT_EQ(parser.root, nullptr);
}

TEST_F(XmlParserLoad, ByteOrderMarksAreSteppedOver)
{
    // The UTF-16 row passes its length, 16, because a string made from the pointer alone would end
    // at the first zero byte. Without the mark and the zeros, <a></a> remains.
    struct {
        const char* name;
        std::string bytes;
    } const files[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF<a v=\"\xC3\xA9\"/>"},
        // The bytes behind a UTF-16 mark are read as they are; the zero bytes vanish.
        {"UTF-16 mark", std::string("\xFF\xFE<\0a\0>\0<\0/\0a\0>\0", 16)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        OwningParser p;
        ASSERT_TRUE(vtest::writeFile("marked.xml", f.bytes));
        EXPECT_TRUE(p.load(u"marked.xml"));
        // Stops the test here on a null root, which the next line would dereference.
        ASSERT_NE(p.root, nullptr);
        EXPECT_EQ(vtest::shown(p.root->tag.getWCStr(), p.root->tag.len()), "a");
    }
}

TEST_F(XmlParserLoad, ZeroBytesInTheFileAreIgnored)
{
    // The length 13 counts both zero bytes; without it the file would hold only "<a". The zero
    // inside the name does not split it, so a and b join to ab.
    ASSERT_TRUE(vtest::writeFile("zeros.xml", std::string("<a\0b v=\"1\0\"/>", 13)));
    EXPECT_TRUE(parser.load(u"zeros.xml"));
    EXPECT_EQ(parser.dump(), R"(ab(v="1"))");
}

TEST_F(XmlParserLoad, NonAsciiFileNamesReachTheSystemAsUtf8)
{
    // The file is created under the raw bytes C3 A9 for each é and opened through the character
    // U+00E9, so it is found only if load() encodes the name as UTF-8.
    ASSERT_TRUE(vtest::writeFile("\xC3\xA9t\xC3\xA9.xml", "<a/>"));
    EXPECT_TRUE(parser.load(u"\u00e9t\u00e9.xml"));
    EXPECT_EQ(parser.dump(), "a");
}

TEST_F(XmlParserLoad, AFileNestedDeeperThanTheBoundMakesNothing)
{
    // Tries one level past the bound and a depth far beyond it. The same file is then rewritten at
    // exactly the bound to show that this still loads.
    for (const uint32_t levels : {xmlParser::maxDepth + 1, 30000u}) {
        SCOPED_TRACE(levels);
        OwningParser p;
        ASSERT_TRUE(vtest::writeFile("deep.xml", nestedElements(levels)));
        EXPECT_FALSE(p.load(u"deep.xml"));
        EXPECT_EQ(p.refused(), xmlParser::refusal::tooDeep);
        EXPECT_EQ(p.root, nullptr);
    }
    ASSERT_TRUE(vtest::writeFile("deep.xml", nestedElements(xmlParser::maxDepth)));
    EXPECT_TRUE(parser.load(u"deep.xml"));
    EXPECT_EQ(depthOf(parser.root), xmlParser::maxDepth);
}

TEST_F(XmlParserLoad, AFileBeyondTheBoundsOfALayoutIsNotRead)
{
    // Each row passes its own bound by a little: four bytes too many, a line of lineLength + 9
    // characters, and one line end more than the permitted lines.
    const struct {
        const char* name;
        std::string bytes;
        xmlParser::refusal why;
    } rows[] = {
        {"larger", "<a/>" + std::string(xmlParser::fileBounds.bytes, ' '), xmlParser::refusal::larger},
        {"a longer line", "<a v=\"" + std::string(xmlParser::fileBounds.lineLength, 'x') + "\"/>",
         xmlParser::refusal::longerLine},
        {"more lines", "<a/>" + std::string(xmlParser::fileBounds.lines + 1, '\n'), xmlParser::refusal::moreLines},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OwningParser p;
        ASSERT_TRUE(vtest::writeFile("big.xml", row.bytes));
        EXPECT_FALSE(p.load(u"big.xml"));
        EXPECT_EQ(p.refused(), row.why);
        // Every row contains a well-formed element, so a null root shows that the refusal left
        // nothing built, and the empty data that the text was not kept either.
        EXPECT_EQ(p.root, nullptr);
        EXPECT_TRUE(p.data.empty());
    }
}
