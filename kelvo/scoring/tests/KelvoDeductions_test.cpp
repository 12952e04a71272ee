/*
 * Drives the deductions model through infos offered to it or to its root, and checks what comes
 * back out: posts, commands and the values of the deductions below it. Infos fill the role,
 * discipline and segment; those pick the fitting entry of each deduction, which decides whether it
 * is defined, whether the station may use it and which command a change sends. In most tests a
 * Recorder is the screen at the root and owns the model. The last test builds the same kind of
 * tree from layout text through the type registry instead of by hand.
 */
#include "kelvo/scoring/KelvoDeductions.h"

#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/xmlParser.h"
#include "kelvo/scoring/KelvoDeduction.h"
#include "kelvo/scoring/tests/recorder.h"
#include "kelvo/scoring/tests/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using vcore::str;
using vtest::Recorder;
using vtest::text;

namespace {

std::u16string valueOf(const KelvoDeduction& d)
{
    const char16_t* value = d.attrText(u"value");
    return value ? value : u"<missing>";
}

void offer(uiObject& to, const char16_t* line)
{
    // The line is cut at its blanks, so a name of several words needs a uiCmd built from separate
    // arguments instead.
    uiCmd cmd{str(line)};
    to.command(&cmd);
}

// A screen holding the deduction model, as a layout gives it.
class KelvoDeductionsModel : public testing::Test {
protected:
    // A deduction as the layout reader makes it: attributes after construction, lists at the end
    // tag.
    KelvoDeduction& add(const char16_t* index, const char16_t* user)
    {
        // Belongs to the model once it is constructed under it, so the test does not delete it.
        // The update has to come last, because the user list is read there and not when the
        // attribute is added.
        auto* d = new KelvoDeduction(&model, u"");
        d->addAttr(str(u"index"), index);
        d->addAttr(str(u"user"), user);
        d->update(uiUpdate(u"builded"));
        return *d;
    }

    // The "index" of each deduction that `at` gives, from 0 until it gives null.
    template <typename At>
    static std::vector<int> indexes(At at)
    {
        std::vector<int> out;
        for (int n = 0; KelvoDeduction* d = at(n); ++n)
            out.push_back(d->index());
        return out;
    }

    // The root of the layout: it records what the model sends and posts to it.
    Recorder screen;
    // Owned by the screen.
    KelvoDeductions& model = *new KelvoDeductions(&screen, u"");
};

// Reads a layout as the main window does: objects from the type registry, plain nodes for the
// names it does not know, "builded" at each end tag. Top-level elements go under `screen`.
class LayoutReader : public xmlParser {
public:
    explicit LayoutReader(uiObject& screen) : screen_(screen) {}

    xmlNode* startElement(xmlNode* parent, const str& name) override
    {
        // No parent means a top-level element, which goes under the screen. A name the registry
        // does not know gives null and ends up as a plain node, which the model's walk treats as
        // the end of its list.
        xmlNode* under = parent ? parent : &screen_;
        if (uiObject* made = uiCreateObject(name, dynamic_cast<uiObject*>(under), u""))
            return made;
        return new xmlNode(under, name);
    }

    xmlNode* endElement(xmlNode* node) override
    {
        if (auto* object = dynamic_cast<uiObject*>(node))
            object->update(uiUpdate(u"builded"));
        xmlNode* up = xmlParser::endElement(node);
        // The screen is no element of the text, so going up to it is reported as null, the same
        // null that startElement takes for the top level.
        return up == &screen_ ? nullptr : up;
    }

private:
    uiObject& screen_;
};

} // namespace

TEST_F(KelvoDeductionsModel, FollowsTheStationAndTheCompetition)
{
    // Each info may touch only its own field, so the other two are expected to stay empty. Where
    // two answers could fit, the rows fix the order: "EXPERT" wins over "referee", and "Short and
    // Free" gives "Free". A category that is not recognised counts as S, and a found segment keeps
    // the case it was written in, as "FREE" does.
    struct Row {
        const char* name;
        const char16_t* word;
        const char16_t* a1;
        const char16_t* a2;
        const char16_t* a3;
        const char16_t* role;
        const char16_t* discipline;
        const char16_t* segment;
    } const rows[] = {
        {"expert", u"zav_type", u"Expert", u"0", u"master", u"E", u"", u""},
        {"expert before referee", u"zav_type", u"EXPERT", u"1", u"referee", u"E", u"", u""},
        {"referee", u"zav_type", u"Judge", u"3", u"REFEREE", u"R", u"", u""},
        {"judge", u"zav_type", u"Judge", u"3", u"master", u"J", u"", u""},
        {"judge without a role word", u"zav_type", u"Judge", u"3", nullptr, u"J", u"", u""},
        {"synchronized", u"zav_category", u"Synchronized", u"Senior", nullptr, u"", u"Y", u""},
        {"synchro at the start is not synchronized", u"zav_category", u"ynchro", nullptr, nullptr, u"", u"S", u""},
        {"dance", u"zav_category", u"DANCE", nullptr, nullptr, u"", u"D", u""},
        {"only the whole word is dance", u"zav_category", u"Ice Dance", nullptr, nullptr, u"", u"S", u""},
        {"pairs", u"zav_category", u"pairs", nullptr, nullptr, u"", u"P", u""},
        {"single", u"zav_category", u"Single", nullptr, nullptr, u"", u"S", u""},
        {"mixed", u"zav_category", u"Mixed", nullptr, nullptr, u"", u"S", u""},
        {"short program", u"zav_segment", u"Men Short Program", nullptr, nullptr, u"", u"", u"Short Program"},
        {"free before short", u"zav_segment", u"Short and Free", nullptr, nullptr, u"", u"", u"Free"},
        {"free of any case", u"zav_segment", u"Pairs FREE", nullptr, nullptr, u"", u"", u"FREE"},
        {"pattern", u"zav_segment", u"Junior Pattern Dance", nullptr, nullptr, u"", u"", u"Pattern Dance"},
        {"none of them: the whole name", u"zav_segment", u"Rhythm Dance", nullptr, nullptr, u"", u"", u"Rhythm Dance"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model.role.clear();
        model.discipline.clear();
        model.segment.clear();
        uiCmd cmd(u"info", row.word, row.a1, row.a2, row.a3);
        model.command(&cmd);
        EXPECT_EQ(text(model.role), row.role);
        EXPECT_EQ(text(model.discipline), row.discipline);
        EXPECT_EQ(text(model.segment), row.segment);
    }
}

TEST_F(KelvoDeductionsModel, SegmentNamedMenShortProgramGivesTheShortLetter)
{
    // The segment's letter must come from the part that was recognised: "Short Program" gives S,
    // hence "SS" and J. The first letter of the whole name, M, would leave only "=R" to fit and
    // give R.
    KelvoDeduction& d = add(u"10", u"SS=J;=R");
    uiCmd cmd(u"info", u"zav_segment", u"Men Short Program");
    model.command(&cmd);
    EXPECT_EQ(text(model.segment), u"Short Program");
    offer(model, u"info zav_category Single");
    str rights;
    ASSERT_TRUE(d.rightsFor(model.discipline, model.segment, rights));
    EXPECT_EQ(text(rights), u"J");
}

TEST_F(KelvoDeductionsModel, TellsTheRootAfterTheDeductionsHaveSeenTheInfo)
{
    KelvoDeduction& d = add(u"10", u"=R");
    struct Row {
        const char* name;
        const char16_t* command;
        bool posted;
    } const rows[] = {
        {"deduction", u"info zav_deduction 10 -2", true},
        {"participant", u"info zav_participant 3", true},
        {"type", u"info zav_type Judge 1", true},
        {"category", u"Info zav_category Pairs", true},
        {"segment", u"INFO ZAV_SEGMENT Free", true},
        {"another info", u"info zav_element 1 2A", false},
        {"not an info", u"zav_type Judge 1", false},
        {"no argument", u"info", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh -1 makes each reaction visible: the first row moves it to -2, the second to 0.
        d.setAttr(u"value", u"-1");
        screen.posts.clear();
        std::vector<std::u16string> valuesAtPost;
        // Reads the deduction at the moment of the post. Had the model posted before passing the
        // info down, the first row would record -1 here while the value ends as -2.
        screen.onPost = [&] { valuesAtPost.push_back(valueOf(d)); };
        uiCmd cmd{str(row.command)};
        EXPECT_FALSE(screen.command(&cmd)) << "never consumed";
        EXPECT_EQ(screen.posts, row.posted ? std::vector<std::u16string>{u"info|deductions_updated"}
                                           : std::vector<std::u16string>{});
        if (row.posted) {
            EXPECT_EQ(valuesAtPost, std::vector<std::u16string>{valueOf(d)}) << "the deduction had reacted";
        }
    }
    EXPECT_EQ(valueOf(d), u"-1");
}

TEST_F(KelvoDeductionsModel, DefinedAndAllowedDeductions)
{
    // Defined means that some entry fits the discipline and segment; allowed means that its rights
    // also hold the station's role. In singles short, 10 gives R through "S=R", 3 gives R and 5
    // gives JR, so the referee gets all three and a judge only 5. Number 4 needs pairs.
    add(u"10", u"SF=J;S=R;=E");
    add(u"3", u"=R");
    add(u"4", u"P=R");
    new Recorder(&model); // a layout object that is no deduction: passed over
    add(u"5", u"SS=JR");
    new xmlNode(&model, u"note"); // a plain data element: the walk ends here
    // Its entry would fit everywhere, so its absence from the results shows that the walk stopped
    // at the plain node.
    add(u"6", u"=R");
    struct Row {
        const char* name;
        const char16_t* role;
        const char16_t* discipline;
        const char16_t* segment;
        std::vector<int> defined;
        std::vector<int> allowed;
    } const rows[] = {
        {"referee, singles free", u"R", u"S", u"Free Skating", {10, 3}, {3}},
        {"judge, singles free", u"J", u"S", u"Free Skating", {10, 3}, {10}},
        {"judge, singles short", u"J", u"S", u"Short Program", {10, 3, 5}, {5}},
        {"referee, singles short", u"R", u"S", u"Short Program", {10, 3, 5}, {10, 3, 5}},
        {"expert, pairs", u"E", u"P", u"Free Skating", {10, 3, 4}, {10}},
        {"referee, pairs", u"R", u"P", u"Free Skating", {10, 3, 4}, {3, 4}},
        {"nothing known yet", u"", u"", u"", {10, 3}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model.role = row.role;
        model.discipline = row.discipline;
        model.segment = row.segment;
        EXPECT_EQ(model.countDefined(), static_cast<int>(row.defined.size()));
        EXPECT_EQ(indexes([&](int n) { return model.definedAt(n); }), row.defined);
        EXPECT_EQ(model.countAllowed(), static_cast<int>(row.allowed.size()));
        EXPECT_EQ(indexes([&](int n) { return model.allowedAt(n); }), row.allowed);
        EXPECT_EQ(model.definedAt(-1), nullptr);
        EXPECT_EQ(model.allowedAt(-1), nullptr);
        // Asking by number must agree with asking by position, and a deduction that is defined but
        // not allowed counts as absent.
        for (int index : {10, 3, 4, 5, 6}) {
            KelvoDeduction* d = model.allowedByIndex(index);
            const bool allowed = std::find(row.allowed.begin(), row.allowed.end(), index) != row.allowed.end();
            EXPECT_EQ(d != nullptr, allowed) << "index " << index;
            if (d) {
                EXPECT_EQ(d->index(), index);
            }
        }
    }
}

TEST_F(KelvoDeductionsModel, ChangesApplyAndGoToTheRoot)
{
    // In singles free skating the falls are the judges' majority decision, the time the referee's.
    KelvoDeduction& falls = add(u"10", u"SF=J;S=R;=E");
    // The role stays J while this deduction gives R, and its changes are sent all the same: the
    // letter in the fitting entry picks the command, "set" for R and "majority" for J, not the
    // role of the station.
    KelvoDeduction& time = add(u"3", u"=R");
    KelvoDeduction& costume = add(u"4", u"P=R"); // no entry in singles
    model.role = u"J";
    model.discipline = u"S";
    // Values run downwards from 0, so inc on "-1" gives "-2", and dec on "2" is held at 0. Old and
    // new are compared as numbers: "-1" over "-1.0" is no change and the text stays. At the lower
    // end, -2147483648 stays put and sends nothing, while -99999999999 differs from that end, so
    // it is pulled in and sent.
    struct Row {
        const char* name;
        KelvoDeduction* deduction;
        const char16_t* segment;
        const char16_t* old;
        const char16_t* command;
        const char16_t* expected;
        const char16_t* sent; // null: nothing
    } const rows[] = {
        {"inc deducts one more", &time, u"Free", u"0", u"inc", u"-1", u"zav_deduction_set|3|-1"},
        {"dec deducts one less", &time, u"Free", u"-1", u"dec", u"0", u"zav_deduction_set|3|0"},
        {"dec never goes above 0", &time, u"Free", u"0", u"dec", u"0", nullptr},
        {"dec on a positive value", &time, u"Free", u"2", u"DEC", u"0", u"zav_deduction_set|3|0"},
        {"words of any case", &time, u"Free", u"-1", u"Inc", u"-2", u"zav_deduction_set|3|-2"},
        {"clear", &time, u"Free", u"-2", u"clear", u"00", u"zav_deduction_set|3|00"},
        {"clear on 0 changes nothing", &time, u"Free", u"0", u"clear", u"0", nullptr},
        {"a value", &time, u"Free", u"-1", u"-3", u"-3", u"zav_deduction_set|3|-3"},
        {"the same value as a real", &time, u"Free", u"-1.0", u"-1", u"-1.0", nullptr},
        {"inc at the end of the range", &time, u"Free", u"-2147483648", u"inc", u"-2147483648", nullptr},
        {"inc beyond the range is held at its end", &time, u"Free", u"-99999999999", u"inc", u"-2147483648",
         u"zav_deduction_set|3|-2147483648"},
        {"dec at the end of the range", &time, u"Free", u"-2147483648", u"dec", u"-2147483647",
         u"zav_deduction_set|3|-2147483647"},
        {"judges decide by majority", &falls, u"Free Skating", u"0", u"inc", u"-1",
         u"zav_deduction_majority|10|-1"},
        {"the referee alone in the short", &falls, u"Short Program", u"-1", u"-2", u"-2",
         u"zav_deduction_set|10|-2"},
        {"no entry: changed but not sent", &costume, u"Free", u"0", u"inc", u"-1", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model.segment = row.segment;
        row.deduction->setAttr(u"value", row.old);
        screen.commands.clear();
        // The answer says whether a command went out, not whether the value changed: the costume
        // row changes to -1 and still gives false.
        const bool sent = model.change(row.deduction->index(), row.command);
        EXPECT_EQ(sent, row.sent != nullptr);
        EXPECT_EQ(valueOf(*row.deduction), row.expected);
        EXPECT_EQ(screen.commands, row.sent ? std::vector<std::u16string>{row.sent} : std::vector<std::u16string>{});
    }
    screen.commands.clear();
    EXPECT_FALSE(model.change(7, u"inc")) << "no deduction with that number";
    EXPECT_TRUE(screen.commands.empty());
}

TEST_F(KelvoDeductionsModel, SameNumberTwiceChangesBothAndSendsOnce)
{
    // The three with number 10 change together, yet one command goes out. The first has no fitting
    // entry and leaves the sending to the next; the second sends "set" for its R; the third would
    // have sent a majority command, which must not appear.
    KelvoDeduction& first = add(u"10", u"P=R"); // no entry in singles: sends nothing
    KelvoDeduction& second = add(u"10", u"=R");
    KelvoDeduction& third = add(u"10", u"=J");
    KelvoDeduction& other = add(u"25", u"=R");
    model.discipline = u"S";
    model.segment = u"Free";
    EXPECT_TRUE(model.change(10, u"inc"));
    EXPECT_EQ(valueOf(first), u"-1");
    EXPECT_EQ(valueOf(second), u"-1");
    EXPECT_EQ(valueOf(third), u"-1");
    EXPECT_EQ(valueOf(other), u"0");
    EXPECT_EQ(screen.commands, std::vector<std::u16string>{u"zav_deduction_set|10|-1"})
        << "the first changed deduction with an entry sends";
}

TEST_F(KelvoDeductionsModel, ModelWithoutAParentSendsToItself)
{
    // With no parent the model is its own root, so the command it sends comes in at its own top
    // and reaches its children, where the listener records it.
    KelvoDeductions alone(nullptr, u"");
    auto* listener = new Recorder(&alone);
    auto* d = new KelvoDeduction(&alone, u"");
    d->addAttr(str(u"index"), u"3");
    d->addAttr(str(u"user"), u"=R");
    d->update(uiUpdate(u"builded"));
    EXPECT_TRUE(alone.change(3, u"inc"));
    EXPECT_EQ(listener->commands, std::vector<std::u16string>{u"zav_deduction_set|3|-1"});
}

TEST(KelvoDeductionsLayout, RegistryRowsMakeTheModelFromALayout)
{
    // The static keeps a repeated run in the same process from registering twice, and the comma
    // operator runs the class table before the registration.
    static const bool registered = (kelvoUseClassTable(), uiRegisterClasses(), true);
    (void)registered;
    // The lower-case kelvodeduction checks that the registry ignores case. The note sits before
    // Unreached, so Unreached is built as a child but not counted.
    const char* layout =
        "<KelvoDeductions name=\"deductions\">\n"
        "  <KelvoDeduction name=\"Falls\" index=\"10\" values=\"-1;-2;-3;clear\" user=\"SF=J;S=R;=E\"/>\n"
        "  <kelvodeduction name=\"Time\" index=\"3\" values=\"inc;dec\" user=\"=R\"/>\n"
        "  <note text=\"plain data\"/>\n"
        "  <KelvoDeduction name=\"Unreached\" index=\"6\" user=\"=R\"/>\n"
        "</KelvoDeductions>\n";
    Recorder screen;
    LayoutReader reader(screen);
    ASSERT_TRUE(reader.parse(str(layout)));

    auto* model = dynamic_cast<KelvoDeductions*>(screen.find(u"", u"KelvoDeductions"));
    ASSERT_NE(model, nullptr) << "found by its class, as the deductions panel finds it";
    EXPECT_EQ(text(model->tag), u"KelvoDeductions");
    ASSERT_EQ(model->children.count(), 4u);
    auto* falls = dynamic_cast<KelvoDeduction*>(model->children[0]);
    auto* time = dynamic_cast<KelvoDeduction*>(model->children[1]);
    ASSERT_NE(falls, nullptr);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(text(time->tag), u"kelvodeduction") << "the name as written";
    EXPECT_EQ(falls->offeredValues.count(), 4u);
    EXPECT_EQ(text(*falls->offeredValues[0]), u"clear");
    EXPECT_EQ(valueOf(*falls), u"0");

    // Three infos give three posts. Together they make a judge in singles free skating, where
    // Falls gives J and Time gives R, so Falls is the one allowed.
    offer(screen, u"info zav_type Judge 2 master");
    offer(screen, u"info zav_category Single Senior");
    uiCmd segment(u"info", u"zav_segment", u"Ladies Free Skating");
    screen.command(&segment);
    EXPECT_EQ(screen.posts.size(), 3u);
    EXPECT_EQ(model->countDefined(), 2) << "the plain data element ends the list";
    EXPECT_EQ(model->countAllowed(), 1);
    EXPECT_EQ(model->allowedByIndex(10), falls);
    EXPECT_EQ(model->allowedByIndex(3), nullptr);

    screen.commands.clear();
    EXPECT_TRUE(model->change(10, u"-2"));
    EXPECT_EQ(screen.commands, std::vector<std::u16string>{u"zav_deduction_majority|10|-2"});
    // An info from outside overrides the local change, here from -2 to -1, and a new participant
    // starts at 0 again.
    offer(screen, u"info zav_deduction 10 -1");
    EXPECT_EQ(valueOf(*falls), u"-1");
    offer(screen, u"info zav_participant 4");
    EXPECT_EQ(valueOf(*falls), u"0");
}
