/*
 * Checks a single deduction on its own, without a model or a layout around it. The tests build it
 * with no parent, give it attributes and then drive it in the ways it changes: an update at the
 * end tag, which reads the lists, and info commands, which set the value. rightsFor and allows are
 * checked against lists read that way, so a deduction that has not had its "builded" update has no
 * entries to match.
 */
#include "kelvo/scoring/KelvoDeduction.h"

#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/scoring/tests/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using vcore::str;
using vtest::text;
using vtest::texts;

namespace {

// A null from attrText means that the attribute is missing; the marker keeps that apart from an
// empty value.
std::u16string valueOf(const KelvoDeduction& d)
{
    const char16_t* value = d.attrText(u"value");
    return value ? value : u"<missing>";
}

// A deduction as the layout reader makes it: the attributes come after construction, and the
// lists are read at the end tag.
struct Built {
    explicit Built(const char16_t* user, const char16_t* index = nullptr, const char16_t* values = nullptr)
        : d(nullptr, u"")
    {
        d.addAttr(str(u"user"), user);
        if (index)
            d.addAttr(str(u"index"), index);
        if (values)
            d.addAttr(str(u"values"), values);
        d.update(uiUpdate(u"builded"));
    }
    KelvoDeduction d;
};

} // namespace

TEST(KelvoDeduction, RightsAndRolesByDisciplineAndSegment)
{
    // The key is the first letter of the discipline and of the segment: Single and Free Skating
    // make "SF" and give J, Short Program finds only "S" and gives R, and Pairs is left with the
    // entry without letters and gives E. In the row for pairs without a segment, "P=" fits with no
    // rights in it, which is an answer and not a miss.
    struct Row {
        const char* name;
        const char16_t* user;
        const char16_t* discipline;
        const char16_t* segment;
        const char16_t* rights; // null: no entry fits
    } const rows[] = {
        {"singles free: discipline and segment", u"SF=J;S=R;=E", u"Single", u"Free Skating", u"J"},
        {"singles short: discipline", u"SF=J;S=R;=E", u"Single", u"Short Program", u"R"},
        {"pairs: everywhere", u"SF=J;S=R;=E", u"Pairs", u"Free Skating", u"E"},
        {"nothing known yet: only everywhere", u"SF=J;S=R;=E", u"", u"", u"E"},
        {"texts of any case", u"SF=J;=E", u"single", u"free skating", u"J"},
        {"letters are compared exactly", u"sf=J;=R", u"single", u"free", u"R"},
        {"two roles", u"SS=JR;=R", u"Single", u"Short Program", u"JR"},
        {"no entry for the discipline", u"S=R;SF=J", u"Pairs", u"Free", nullptr},
        {"no segment yet", u"SF=J", u"Single", u"", nullptr},
        {"other shapes never fit", u"SFX=J;S;=R", u"Single", u"Free", u"R"},
        {"empty entries skipped", u";;P=;=E", u"Pairs", u"", u""},
        {"no entries", u"", u"Single", u"Free", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Built b(row.user);
        // Filled beforehand, to show that rightsFor leaves the text alone when no entry fits.
        str rights(u"unchanged");
        ASSERT_EQ(b.d.rightsFor(row.discipline, row.segment, rights), row.rights != nullptr);
        EXPECT_EQ(text(rights), row.rights ? row.rights : u"unchanged");
        for (const char16_t* role : {u"E", u"R", u"J"}) {
            // A role is allowed when its letter is among the rights: "JR" lets J and R through,
            // but not E.
            const bool expected = row.rights && std::u16string(row.rights).find(role) != std::u16string::npos;
            EXPECT_EQ(b.d.allows(row.discipline, row.segment, role), expected) << "role " << char(role[0]);
        }
        // A plain search would find an empty role in any rights, so allows has to refuse it
        // itself.
        EXPECT_FALSE(b.d.allows(row.discipline, row.segment, u"")) << "a station without a role";
    }
}

TEST(KelvoDeduction, ListsAreReadAgainAtEachEndTag)
{
    // Even a value given to the constructor is replaced by 0.
    KelvoDeduction d(nullptr, uR"(value="-3" user="=E")");
    EXPECT_EQ(valueOf(d), u"0") << "every deduction starts at 0";
    EXPECT_EQ(d.users.count(), 0u) << "nothing read before the end tag";
    d.addAttr(str(u"values"), u"-1;-2;;clear;");
    d.setAttr(u"user", u";SF=J;;=E;");
    d.update(uiUpdate(u"builded"));
    EXPECT_EQ(texts(d.users), (std::vector<std::u16string>{u"SF=J", u"=E"}));
    EXPECT_EQ(texts(d.offeredValues), (std::vector<std::u16string>{u"clear", u"-2", u"-1"}))
        << "offered values in reverse order";

    // setAttr alone changes nothing in the lists, and neither does an update with another name.
    // The next "builded", in any case, replaces the old entries instead of adding to them.
    d.setAttr(u"user", u"=R");
    d.setAttr(u"values", u"inc;dec");
    d.update(uiUpdate(u"completed"));
    EXPECT_EQ(texts(d.users), (std::vector<std::u16string>{u"SF=J", u"=E"})) << "only at the end tag";
    d.update(uiUpdate(u"BUILDED"));
    EXPECT_EQ(texts(d.users), std::vector<std::u16string>{u"=R"});
    EXPECT_EQ(texts(d.offeredValues), (std::vector<std::u16string>{u"dec", u"inc"}));

    d.setAttr(u"values", u"");
    d.update(uiUpdate(u"builded"));
    EXPECT_EQ(d.offeredValues.count(), 0u);
}

TEST(KelvoDeduction, InfosSetAndResetTheValue)
{
    // The value is -5 before each command, so an expected -5 means that the info was passed over.
    // The word falls reaches a deduction numbered 0, whether the attribute says so or is missing.
    struct Row {
        const char* name;
        const char16_t* index; // null: no attribute
        const char16_t* command;
        const char16_t* expected;
    } const rows[] = {
        {"its number", u"10", u"info zav_deduction 10 -2", u"-2"},
        {"its number in hexadecimal", u"10", u"info zav_deduction 0x0A -3", u"-3"},
        {"names of any case", u"10", u"INFO ZAV_DEDUCTION 10 -4", u"-4"},
        {"another number", u"10", u"info zav_deduction 25 -1", u"-5"},
        {"the falls summary reaches a deduction without a number", nullptr, u"info zav_deduction falls -2", u"-2"},
        {"and one numbered 0", u"0", u"info zav_deduction falls -2", u"-2"},
        {"but not a numbered one", u"10", u"info zav_deduction falls -2", u"-5"},
        {"a new participant", u"10", u"info zav_participant 7", u"0"},
        {"not an info", u"10", u"zav_deduction 10 -2", u"-5"},
        {"another info", u"10", u"info zav_element 10 -2", u"-5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KelvoDeduction d(nullptr, u"");
        if (row.index)
            d.addAttr(str(u"index"), row.index);
        d.setAttr(u"value", u"-5");
        uiCmd cmd{str(row.command)};
        EXPECT_FALSE(d.command(&cmd)) << "observed, never consumed";
        EXPECT_EQ(valueOf(d), row.expected);
    }
}

TEST(KelvoDeduction, IndexIsHeldInTheIntegerRange)
{
    // 99999999999 does not fit in 32 bits and is held at INT_MAX rather than wrapped; a text
    // without a number counts as 0, the same as no attribute.
    struct Row {
        const char* name;
        const char16_t* index;
        int expected;
    } const rows[] = {
        {"missing", nullptr, 0},
        {"decimal", u"10", 10},
        {"hexadecimal", u"0x0A", 10},
        {"negative", u"-5", -5},
        {"above the range", u"99999999999", INT_MAX},
        {"no number", u"falls", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KelvoDeduction d(nullptr, u"");
        if (row.index)
            d.addAttr(str(u"index"), row.index);
        EXPECT_EQ(d.index(), row.expected);
    }
}
