/*
 * Checks the path a command takes through a tree of objects, and the commands that objects carry
 * out themselves, such as hide, raise and showgroup. command() asks the receiver, then its
 * children depth first in document order, and stops at the first true answer. The probes of a tree
 * write their names into one shared log as they are asked, so the log is the path itself.
 * Visibility is worked out by update(): changing the show attribute alone alters nothing until an
 * update runs, which some commands do at once and showgroup leaves to the caller.
 */
#include "kelvo/app/uiObject.h"

#include "kelvo/app/tests/probe.h"
#include "kelvo/app/uiUpdate.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using vtest::Probe;

namespace {

// The placeholder lets a table row expect an attribute that was never set, which is different from
// one that is empty or "0".
std::u16string text(const char16_t* s)
{
    return s ? std::u16string(s) : u"(missing)";
}

std::vector<std::u16string> namesOf(const xmlNode& node)
{
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < node.children.count(); ++i)
        out.push_back(text(node.children[i]->attrText(u"name")));
    return out;
}

// root > [a > [a1, a2], b > [b1], c]; every object logs the commands that reach it.
class CommandOffering : public testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<Probe>(nullptr, uR"(name="root")", &log);
        a = new Probe(root.get(), uR"(name="a")", &log);
        a1 = new Probe(a, uR"(name="a1")", &log);
        a2 = new Probe(a, uR"(name="a2")", &log);
        b = new Probe(root.get(), uR"(name="b")", &log);
        b1 = new Probe(b, uR"(name="b1")", &log);
        c = new Probe(root.get(), uR"(name="c")", &log);
    }

    // Looks through the fixture's own pointers rather than the tree, so the test does not depend
    // on the objects' find(). The comparison respects case.
    Probe* byName(const std::u16string& name)
    {
        for (Probe* p : {root.get(), a, a1, a2, b, b1, c})
            if (text(p->attrText(u"name")) == name)
                return p;
        return nullptr;
    }

    // Declared before the root and so destroyed after it: the probes keep a pointer to this log.
    std::vector<std::u16string> log;
    std::unique_ptr<Probe> root;
    Probe *a, *a1, *a2, *b, *b1, *c;
};

} // namespace

TEST_F(CommandOffering, DepthFirstInDocumentOrderUntilTheFirstTrueAnswer)
{
    struct {
        const char* name;
        const char16_t* consumer;
        bool handled;
        std::vector<std::u16string> asked;
    } const rows[] = {
        {"nobody handles it", nullptr, false, {u"root", u"a", u"a1", u"a2", u"b", u"b1", u"c"}},
        {"a leaf handles it", u"a2", true, {u"root", u"a", u"a1", u"a2"}},
        {"a parent handles it before its children", u"b", true, {u"root", u"a", u"a1", u"a2", u"b"}},
        {"the last object", u"c", true, {u"root", u"a", u"a1", u"a2", u"b", u"b1", u"c"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // All rows share one tree, so the consumer of the previous row has to be removed, or the
        // offering would stop there again.
        for (Probe* p : {root.get(), a, a1, a2, b, b1, c})
            p->consumes.clear();
        if (r.consumer)
            byName(r.consumer)->consumes = {u"zav_anything"};
        log.clear();
        // The capitals are deliberate in effect: the consumer is registered in lower case and must
        // still match.
        uiCmd cmd(vcore::str(u"ZAV_Anything 1"));
        EXPECT_EQ(root->command(&cmd), r.handled);
        // With a2 as consumer the log ends at a2, and b, b1 and c are not asked. With b as
        // consumer it ends at b, so b1 is missing: a parent comes before its children.
        EXPECT_EQ(log, r.asked);
    }
}

TEST_F(CommandOffering, ObserversSeeTheCommandWithoutConsumingIt)
{
    // Every probe observes; b1 acts on the command and still answers the base's answer.
    int seenByB1 = 0;
    // The handler returns nothing and so cannot consume; the answer comes from consumes, which is
    // empty for b1.
    b1->onCommand = [&](uiCmd& cmd) {
        if (cmd.is(u"info"))
            ++seenByB1;
    };
    // In document order c lies behind b1, so the command gets here only if b1 let it pass.
    c->consumes = {u"info"};
    uiCmd cmd(u"info", u"zav_type", u"Judge");
    EXPECT_TRUE(root->command(&cmd));
    EXPECT_EQ(seenByB1, 1);
    EXPECT_EQ(log.back(), u"c") << "the offering went on to the handler behind the observer";
}

TEST_F(CommandOffering, AFailingHandlerEndsTheOfferingAtItsParent)
{
    // The name a1 is still logged, since a probe records itself before its handler runs. The
    // exception stops a's walk over its children, so a2 is skipped, and it does not reach the
    // caller of command().
    a1->onCommand = [](uiCmd&) { throw std::runtime_error("handler failed"); };
    uiCmd cmd(vcore::str(u"something"));
    EXPECT_FALSE(root->command(&cmd));
    const std::vector<std::u16string> asked = {u"root", u"a", u"a1", u"b", u"b1", u"c"};
    EXPECT_EQ(log, asked) << "a2 is not asked; a answers false and its siblings go on";
}

TEST_F(CommandOffering, PlainNodesAreNotAsked)
{
    new xmlNode(a, u"unregistered");
    uiCmd cmd(vcore::str(u"x"));
    EXPECT_FALSE(root->command(&cmd));
    // Seven entries are the seven probes; the plain node added under a neither logs nor interrupts
    // the walk.
    EXPECT_EQ(log.size(), 7u);
}

TEST_F(CommandOffering, NullCommandIsNotHandled)
{
    EXPECT_FALSE(root->command(nullptr));
    EXPECT_TRUE(log.empty());
}

namespace {

// root > [p > [x, y (hidden)], q]
class NamedCommands : public testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<Probe>(nullptr, uR"(name="root" width="100" height="100")", &log);
        p = new Probe(root.get(), uR"(name="P" width="1" height="1")", &log);
        x = new Probe(p, uR"(name="X")", &log);
        y = new Probe(p, uR"(name="Y" show="0")", &log);
        q = new Probe(root.get(), uR"(name="Q")", &log);
        // Without this first update Y would not yet be hidden, as show="0" takes effect only here.
        root->update(uiUpdate(u"completed"));
        log.clear();
    }

    std::vector<std::u16string> log;
    std::unique_ptr<Probe> root;
    Probe *p, *x, *y, *q;
};

} // namespace

TEST_F(NamedCommands, RaiseHideAndShowFindTheirObject)
{
    struct {
        const char* name;
        const char16_t* line;
        bool receiverIsP;
        bool handled;
        // Null means there is no object to examine, and the row ends after the order checks.
        const char16_t* target;
        const char16_t* show;
        std::vector<std::u16string> rootOrder;
        std::vector<std::u16string> pOrder;
    } const rows[] = {
        {"hide", u"hide X", false, true, u"X", u"0", {u"P", u"Q"}, {u"X", u"Y"}},
        {"show", u"show y", false, true, u"Y", u"1", {u"P", u"Q"}, {u"X", u"Y"}},
        {"raise a deeper object", u"raise X", false, true, u"X", u"1", {u"P", u"Q"}, {u"Y", u"X"}},
        {"raise a direct child", u"Raise P", false, true, u"P", u"1", {u"Q", u"P"}, {u"X", u"Y"}},
        {"the receiver finds itself", u"hide P", true, true, u"P", u"0", {u"P", u"Q"}, {u"X", u"Y"}},
        {"a name that matches nothing", u"hide Z", false, false, nullptr, nullptr, {u"P", u"Q"}, {u"X", u"Y"}},
        {"no name", u"hide", false, false, nullptr, nullptr, {u"P", u"Q"}, {u"X", u"Y"}},
        {"a name outside the receiver", u"hide Q", true, false, u"Q", u"(missing)", {u"P", u"Q"}, {u"X", u"Y"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The commands change attributes and order, so every row gets a fresh tree. The new root
        // is built before the assignment destroys the old one, and the raw pointers are set again;
        // anything read from the tree has to come after this call.
        SetUp();
        Probe* receiver = r.receiverIsP ? p : root.get();
        // The count belongs to the new root, so it is taken after the rebuild and before the
        // command.
        const int repaintsBefore = root->repaints;
        uiCmd cmd{vcore::str(r.line)};
        EXPECT_EQ(receiver->command(&cmd), r.handled);
        // Raising moves an object to the end of its own parent's children and leaves other levels
        // alone: "raise X" gives Y, X inside P while the root keeps P, Q. Hiding and showing move
        // nothing.
        EXPECT_EQ(namesOf(*root), r.rootOrder);
        EXPECT_EQ(namesOf(*p), r.pOrder);
        if (!r.target)
            continue;
        // Every object in this tree is a Probe, which the cast relies on. Q is the target of the
        // row whose receiver is P; it must stay untouched there, because a receiver searches only
        // itself and what lies below it.
        Probe* target = r.target == std::u16string(u"Q") ? q : static_cast<Probe*>(root->find(r.target, u""));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(text(target->attrText(u"show")), r.show);
        if (r.handled) {
            EXPECT_EQ(target->isVisible(), text(r.show) == u"1") << "the object was refreshed";
            EXPECT_GT(root->repaints, repaintsBefore) << "and invalidated";
        }
    }
}

TEST_F(NamedCommands, UnhandledNamesAreOfferedOn)
{
    uiCmd cmd(vcore::str(u"show nothing"));
    EXPECT_FALSE(root->command(&cmd));
    const std::vector<std::u16string> asked = {u"root", u"P", u"X", u"Y", u"Q"};
    // With no match anywhere, the command is treated like an unknown one and visits the whole
    // tree.
    EXPECT_EQ(log, asked);
}

TEST_F(NamedCommands, UiUpdateRefreshesTheReceiver)
{
    y->setAttr(u"show", u"1");
    // The attribute is already "1" here, but the object still shows the result of the last update.
    EXPECT_FALSE(y->isVisible());
    uiCmd cmd(vcore::str(u"uiupdate"));
    EXPECT_TRUE(root->command(&cmd));
    EXPECT_TRUE(y->isVisible());
    // The command itself stops at the root, yet y changes, because the update it starts goes down
    // through the children.
    EXPECT_EQ(log, std::vector<std::u16string>{u"root"}) << "handled by the receiver";
}

TEST(ShowGroup, OnlyTheNamedMemberOfTheGroupIsShownAtTheNextUpdate)
{
    Probe root(nullptr, uR"(name="root")");
    auto* one = new Probe(&root, uR"(name="one" group="mid")");
    // Group names are compared without regard to case: "MID", "mid" and the "Mid" of the command
    // are one group.
    auto* two = new Probe(&root, uR"(name="two" group="MID" show="0")");
    auto* three = new Probe(&root, uR"(name="three" group="mid")");
    // Shares its name with the chosen member but belongs to another group, so a match by name
    // alone would show it wrongly.
    auto* other = new Probe(&root, uR"(name="two" group="left" show="0")");
    auto* loose = new Probe(&root, uR"(name="loose")");
    // Sits below a member that gets hidden, and must still be set by its own group and name.
    auto* nested = new Probe(three, uR"(name="Two" group="mid" show="0")");
    root.update(uiUpdate(u"completed"));

    // The first argument is the group, the second the member to show: matching members get "1",
    // the others of the group "0".
    uiCmd cmd(u"showgroup", u"Mid", u"two");
    EXPECT_FALSE(root.command(&cmd)) << "the command goes on through the tree";
    EXPECT_EQ(text(one->attrText(u"show")), u"0");
    EXPECT_EQ(text(two->attrText(u"show")), u"1");
    EXPECT_EQ(text(three->attrText(u"show")), u"0");
    EXPECT_EQ(text(nested->attrText(u"show")), u"1") << "the whole subtree is set";
    EXPECT_EQ(text(other->attrText(u"show")), u"0") << "another group is left alone";
    // An object without a group does not even gain the attribute.
    EXPECT_EQ(loose->attrText(u"show"), nullptr);

    EXPECT_TRUE(one->isVisible()) << "nothing changes on the screen before an update";
    EXPECT_FALSE(two->isVisible());
    // The attributes set by the command reach the screen state only now.
    root.update(uiUpdate());
    EXPECT_FALSE(one->isVisible());
    EXPECT_TRUE(two->isVisible());
    EXPECT_FALSE(three->isVisible());
}
