/*
 * Checks the tree node that layout objects are built on: its attributes, the change flag and
 * version that go with them, and the ownership of children. Attribute names are matched without
 * regard to case, while their texts are compared exactly. The ownership tests use a node that logs
 * its own destruction, which makes the order of deletion visible. Children are created with new
 * and register with their parent, which deletes them unless they ask to be spared.
 */
#include "kelvo/app/xmlNode.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

// Copies by the string's length instead of stopping at the first zero.
std::u16string text(const vcore::str& s)
{
    return std::u16string(s.getWCStr(), s.len());
}

// A node that reports its destruction and may choose to outlive its parent.
class TracedNode : public xmlNode {
public:
    // The log is kept by reference and is written during destruction, so it must outlive the node.
    TracedNode(xmlNode* parent, const char16_t* tag, std::vector<std::u16string>& log,
               bool survive = false)
        : xmlNode(parent, tag), _log(log), _survive(survive)
    {
    }
    // Runs before the base destructor, so the tag is still there to be read.
    ~TracedNode() override { _log.push_back(text(tag)); }
    // Asked by the parent while it is being destroyed; true means that someone else has to delete
    // this node.
    bool noAutoDelete() override { return _survive; }

private:
    std::vector<std::u16string>& _log;
    bool _survive;
};

} // namespace

// The result is true even when nothing was changed; only the flag tells a real change from a
// repeated one. NAME and name both find the entry made as Name, so there is still one attribute.
TEST(XmlNode, SetAttrChangesOnlyOnADifferentText)
{
    xmlNode node(nullptr, u"a");
    EXPECT_TRUE(node.setAttr(u"Name", u"x"));
    EXPECT_TRUE(node.changed);
    node.changed = false;
    EXPECT_TRUE(node.setAttr(u"NAME", u"x"));
    EXPECT_FALSE(node.changed) << "the same text leaves changed as it was";
    EXPECT_TRUE(node.setAttr(u"name", u"X"));
    EXPECT_TRUE(node.changed) << "texts are compared exactly";
    EXPECT_EQ(node.attributes.count(), 1u);
    EXPECT_EQ(std::u16string(node.attrText(u"name")), u"X");
    EXPECT_EQ(text(node.attributes[0u]->name), u"Name") << "the first spelling stays";
}

TEST(XmlNode, AttributeVersionMovesWithEveryChangeOnly)
{
    xmlNode node(nullptr, u"a");
    uint32_t seen = node.attrVersion();
    struct Row {
        const char* name;
        std::function<void()> act;
        bool moves;
    };
    // The rows work on one node and build on each other. A number is compared by its written text,
    // so a second 2 for index changes nothing. The added duplicate moves the version although a
    // lookup by name still finds the first entry.
    const Row rows[] = {
        {"a new attribute", [&] { node.setAttr(u"type", u"calc"); }, true},
        {"the same text", [&] { node.setAttr(u"TYPE", u"calc"); }, false},
        {"another text", [&] { node.setAttr(u"type", u"judge"); }, true},
        {"a number written as the same text", [&] { node.setAttr(u"index", 2); }, true},
        {"the same number", [&] { node.setAttr(u"index", 2); }, false},
        {"an added duplicate", [&] { node.addAttr(vcore::str(u"index"), u"3"); }, true},
        {"reading", [&] { (void)node.attrInt(u"index"); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The flag is cleared by the test for each row, while the version is only compared with
        // the one seen last.
        node.changed = false;
        row.act();
        EXPECT_EQ(node.attrVersion() != seen, row.moves);
        EXPECT_EQ(node.changed, row.moves);
        seen = node.attrVersion();
    }
}

// A floating-point value is written with five decimals, so 0.25 becomes "0.25000".
TEST(XmlNode, NumbersAreWrittenInTheirFormats)
{
    xmlNode node(nullptr, u"a");
    node.setAttr(u"i", -42);
    node.setAttr(u"d", 0.25);
    EXPECT_EQ(std::u16string(node.attrText(u"i")), u"-42");
    EXPECT_EQ(std::u16string(node.attrText(u"d")), u"0.25000");
}

// addAttr appends without looking for an existing name, unlike setAttr. getAttr joins the texts of
// all matching entries in order and without a separator, so n = 1 and N = 2 give "12", and the
// former content of the output is replaced.
TEST(XmlNode, DuplicateNamesAreKeptAndJoined)
{
    xmlNode node(nullptr, u"a");
    node.addAttr(vcore::str(u"n"), u"1");
    node.addAttr(vcore::str(u"N"), u"2");
    node.addAttr(vcore::str(u"other"), u"3");
    EXPECT_EQ(std::u16string(node.attrText(u"n")), u"1") << "findAttr takes the first";
    vcore::str joined(u"old");
    EXPECT_TRUE(node.getAttr(u"n", joined));
    EXPECT_EQ(text(joined), u"12");
    EXPECT_FALSE(node.getAttr(u"missing", joined));
    EXPECT_EQ(text(joined), u"") << "out is emptied even when nothing is found";
}

// An attribute added under a default-constructed name holds the node's text, and a null name looks
// it up, passing over x.
TEST(XmlNode, NullNameFindsTheTextAttribute)
{
    xmlNode node(nullptr, u"a");
    node.addAttr(vcore::str(u"x"), u"1");
    node.addAttr(vcore::str(), u"some text");
    ASSERT_NE(node.findAttr(nullptr), nullptr);
    EXPECT_EQ(std::u16string(node.attrText(nullptr)), u"some text");
}

TEST(XmlNode, IntegerAttributesGoThroughTheVariant)
{
    // The text is evaluated and not just parsed: "0x10" is read as hexadecimal and gives 16, "2*3"
    // is worked out to 6, and a word without a value gives 0.
    struct {
        const char16_t* value;
        int expected;
    } const rows[] = {{u"12", 12}, {u"0x10", 16}, {u"2*3", 6}, {u"abc", 0}, {u"-7", -7}};
    for (const auto& r : rows) {
        // Narrows each character to char for the failure message, which suits these values because
        // they are plain ASCII.
        SCOPED_TRACE(std::string(r.value, r.value + std::char_traits<char16_t>::length(r.value)));
        xmlNode node(nullptr, u"a");
        node.setAttr(u"v", r.value);
        EXPECT_EQ(node.attrInt(u"v"), r.expected);
    }
}

// A missing text is null, but a missing number is 0, the same as a stored "0" or "abc"; callers
// that must tell these apart have to ask for the text. The static forms accept a null node and
// give the same answers.
TEST(XmlNode, MissingAttributesAndNullNodes)
{
    xmlNode node(nullptr, u"a");
    EXPECT_EQ(node.attrText(u"x"), nullptr);
    EXPECT_EQ(node.attrInt(u"x"), 0);
    EXPECT_EQ(xmlNode::attrText(nullptr, u"x"), nullptr);
    EXPECT_EQ(xmlNode::attrInt(nullptr, u"x"), 0);
    node.setAttr(u"x", 5);
    EXPECT_EQ(xmlNode::attrInt(&node, u"x"), 5);
}

TEST(XmlNode, RootIsTheTopmostAncestor)
{
    auto* top = new xmlNode(nullptr, u"top");
    auto* mid = new xmlNode(top, u"mid");
    auto* leaf = new xmlNode(mid, u"leaf");
    EXPECT_EQ(leaf->root(), top);
    EXPECT_EQ(top->root(), top);
    EXPECT_EQ(mid->parent, top);
    // Deletes mid and leaf as well, so neither is deleted here.
    delete top;
}

// The survivor is skipped between last and first, its parent pointer is cleared, and it becomes
// its own root. From then on the test owns it and must delete it.
TEST(XmlNode, DestructorDeletesChildrenLastFirstAndSparesSurvivors)
{
    std::vector<std::u16string> log;
    auto* parent = new TracedNode(nullptr, u"parent", log);
    new TracedNode(parent, u"first", log);
    auto* survivor = new TracedNode(parent, u"survivor", log, true);
    new TracedNode(parent, u"last", log);
    delete parent;
    // The node's own destructor body runs first; then its base deletes the children.
    const std::vector<std::u16string> expected = {u"parent", u"last", u"first"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(survivor->parent, nullptr) << "a survivor no longer reaches its parent";
    EXPECT_EQ(survivor->root(), survivor);
    delete survivor;
}

TEST(XmlNode, DeletedChildLeavesItsParentsList)
{
    xmlNode parent(nullptr, u"p");
    auto* a = new xmlNode(&parent, u"a");
    auto* b = new xmlNode(&parent, u"b");
    // The node takes itself out of the parent's list; otherwise the parent, destroyed at the end
    // of the test, would delete it a second time.
    delete a;
    ASSERT_EQ(parent.children.count(), 1u);
    EXPECT_EQ(parent.children[0u], b);
}
