/*
 * Checks how an Oxbel box picks a target object and lends it its place on screen. The Boxes
 * fixture builds a root and a panel, makeBox puts an Oxbel in that panel from attribute text and
 * sends an update from the root, and give hands the box a command. Activation then looks for a
 * Target by name and class and writes pixel attributes to it, which the tests read back through
 * attr. Target also counts empty updates, which shows when the box prompted it.
 */
#include "kelvo/replay/Oxbel.h"

#include "kelvo/app/tests/probe.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/replay/tests/layoutReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vtest::Probe;

namespace {

// A replay object of a given class that counts the updates it is sent.
class Target : public Probe {
public:
    Target(uiObject* parent, const char16_t* kind, const char16_t* attributes) : Probe(parent, attributes), kind(kind)
    {
    }
    const char16_t* className() const override { return kind; }
    bool isA(const char16_t* name) const override
    {
        // A null name is compared as an empty string, and case is ignored. The fallback lets a
        // target still answer to the classes Probe knows.
        return vcore::str::compareI(name ? name : u"", kind) == 0 || Probe::isA(name);
    }
    void update(const uiUpdate& u) override
    {
        // Only an update without text counts, so the "completed" that makeBox sends leaves the
        // counter alone.
        if (u.len() == 0)
            ++emptyUpdates;
        Probe::update(u);
    }
    std::u16string attr(const char16_t* name) const
    {
        const char16_t* text = attrText(name);
        // A std::u16string must not be built from null, so a missing attribute gets a text of its
        // own, distinct from an empty one.
        return text ? text : u"(none)";
    }

    // Only the pointer is kept, so the text must outlive the object; the tests pass literals.
    const char16_t* kind;
    int emptyUpdates = 0;
};

// A root of 800 x 600 pixels with a panel and, in it, a box at fractions that give it a box of
// 240.4 x 180.6 pixels at (80.6, 59.5).
class Boxes : public testing::Test {
protected:
    Boxes()
    {
        root = std::make_unique<Probe>(nullptr, u"x=\"0\" y=\"0\" width=\"800\" height=\"600\"");
        panel = new Probe(root.get(), u"name=\"Replay\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"");
    }

    Oxbel* makeBox(const char16_t* attributes)
    {
        // 0.0991667 * 600 is just above 59.5, so the top edge rounds up to 60.
        const std::u16string all = std::u16string(u"x=\"0.10075\" y=\"0.0991667\" width=\"0.3005\" height=\"0.301\" ") +
                                   attributes;
        auto* box = vtest::readAttributes(new Oxbel(panel, u""), all.c_str());
        root->update(uiUpdate(u"completed"));
        return box;
    }

    void give(Oxbel* box, const char16_t* name)
    {
        // The command lives only for this call, so handlers copy the text they want to keep.
        uiCmd cmd{vcore::str(name)};
        box->command(&cmd);
    }

    std::unique_ptr<Probe> root;
    Probe* panel;
};

} // namespace

TEST_F(Boxes, ActivationFindsThePlugInObjectFirst)
{
    struct Row {
        const char* name;
        std::vector<const char16_t*> kinds;
        const char16_t* chosen;
    } rows[] = {
        {"all three", {u"uiVideoCore", u"OxbelCore2", u"OxbelDirect"}, u"OxbelDirect"},
        {"host object before the DV panel", {u"uiVideoCore", u"OxbelCore2"}, u"OxbelCore2"},
        {"the DV panel", {u"uiVideoCore"}, u"uiVideoCore"},
        {"none", {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        root = std::make_unique<Probe>(nullptr, u"x=\"0\" y=\"0\" width=\"800\" height=\"600\"");
        // makeBox builds under panel, so panel has to move to the new tree together with root.
        panel = new Probe(root.get(), u"name=\"Replay\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"");
        // The kinds are created in the reverse of the order of preference, so a search that took
        // the first match by name would fail the first row.
        for (const char16_t* kind : row.kinds)
            new Target(root.get(), kind, u"name=\"video\"");
        // Another name is never chosen.
        new Target(root.get(), u"OxbelDirect", u"name=\"other\"");
        Oxbel* box = makeBox(u"ref=\"video\"");
        give(box, u"activate");
        // The box turns active even in the row that has no target.
        EXPECT_TRUE(box->isActive());
        if (!row.chosen) {
            EXPECT_EQ(box->target(), nullptr);
            continue;
        }
        ASSERT_NE(box->target(), nullptr);
        EXPECT_EQ(std::u16string(box->target()->className()), row.chosen);
        // In the first row two objects share the class OxbelDirect, and only the name tells them
        // apart.
        EXPECT_EQ(std::u16string(box->target()->attrText(u"name")), u"video");
    }
}

TEST_F(Boxes, ActivationLendsTheBoxAndDeactivationTakesItBackLater)
{
    auto* target = new Target(root.get(), u"OxbelDirect", u"name=\"video\" control=\"1\" uishow=\"0\"");
    Oxbel* box = makeBox(u"ref=\"video\" cmd=\"video_play 1\" control=\"1\"");
    EXPECT_FALSE(box->isActive());
    EXPECT_EQ(target->emptyUpdates, 0);

    give(box, u"activate");
    // Left and top rounded, the size truncated and one added: (81, 60) to (322, 241).
    EXPECT_EQ(target->attr(u"uix"), u"81");
    EXPECT_EQ(target->attr(u"uiy"), u"60");
    EXPECT_EQ(target->attr(u"uiwidth"), u"241");
    // 180.6 is cut to 180 and one is added; rounding first would give 182.
    EXPECT_EQ(target->attr(u"uiheight"), u"181");
    EXPECT_EQ(target->attr(u"uishow"), u"1");
    EXPECT_EQ(target->attr(u"cmd"), u"video_play 1");
    EXPECT_EQ(target->attr(u"control"), u"1");
    EXPECT_EQ(target->emptyUpdates, 1);

    give(box, u"deactivate");
    EXPECT_FALSE(box->isActive());
    EXPECT_EQ(target->attr(u"uishow"), u"0");
    // The target began with control 1, so deactivating writes 0 and does not restore the earlier
    // value.
    EXPECT_EQ(target->attr(u"control"), u"0");
    EXPECT_EQ(target->emptyUpdates, 1) << "taken back at the target's next update";
}

TEST_F(Boxes, AnActiveAttributeActivatesAtTheEndTag)
{
    auto* target = new Target(root.get(), u"OxbelCore2", u"name=\"video\"");
    Oxbel* box = makeBox(u"ref=\"video\" active=\"1\"");
    // No command was given; the attribute alone has done it by the time makeBox returns.
    EXPECT_TRUE(box->isActive());
    EXPECT_EQ(box->target(), target);
}

TEST_F(Boxes, ANewBoxIsLentAgainInWholePixels)
{
    auto* target = new Target(root.get(), u"OxbelDirect", u"name=\"video\"");
    Oxbel* box = makeBox(u"ref=\"video\" cmd=\"first\" control=\"1\"");
    give(box, u"activate");
    // Values that differ from the box's own "first" and 1 would be overwritten if the resize lent
    // them again.
    target->setAttr(u"cmd", u"changed");
    target->setAttr(u"control", 0);

    box->setAttr(u"x", u"0.5");
    box->setAttr(u"width", u"0.25");
    root->update(uiUpdate());
    EXPECT_EQ(target->attr(u"uix"), u"400");
    // 0.25 * 800 is 200, plus one.
    EXPECT_EQ(target->attr(u"uiwidth"), u"201");
    EXPECT_EQ(target->attr(u"cmd"), u"changed") << "a resize lends only the box";
    EXPECT_EQ(target->attr(u"control"), u"0");

    give(box, u"deactivate");
    box->setAttr(u"x", u"0");
    root->update(uiUpdate());
    EXPECT_EQ(target->attr(u"uix"), u"400") << "an inactive box lends nothing";
}

TEST_F(Boxes, WhileActiveOnlyKeysPassToTheTarget)
{
    std::vector<std::u16string> seen;
    auto* target = new Target(root.get(), u"OxbelDirect", u"name=\"video\"");
    target->onCommand = [&](uiCmd& c) { seen.push_back(u"target " + std::u16string(c.getWCStr())); };
    Oxbel* box = makeBox(u"ref=\"video\"");
    auto* inside = new Probe(box, u"name=\"inside\"");
    inside->onCommand = [&](uiCmd& c) { seen.push_back(u"inside " + std::u16string(c.getWCStr())); };

    give(box, u"anim");
    EXPECT_EQ(seen, std::vector<std::u16string>{u"inside anim"}) << "an inactive box is a plain object";
    seen.clear();

    give(box, u"activate");
    give(box, u"anim");
    give(box, u"keydown");
    // Neither "activate" nor "anim" shows up, so the active box passes them to neither its target
    // nor its child.
    EXPECT_EQ(seen, std::vector<std::u16string>{u"target keydown"});
}
