/*
 * Checks how each mark handler rewrites the text of an element code. Small adapters give the
 * handlers one common signature, so a table row can hold the handler, the starting text and what
 * is expected of it. One runner applies the row, compares text, result and reported state, then
 * checks that the parts were cut again from the new text. The tables also fix which marks push
 * each other out and in what order they stand.
 */
#include "kelvo/scoring/ZAVElementCode.h"
#include "kelvo/scoring/tests/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using vtest::text;

namespace {

// A handler run on a code; `out` receives its mark state (booleans as 0 or 1) when it writes it.
using Toggle = std::function<bool(ZAVElementCode&, int& out)>;

// The count is the number of "<" wanted. With `toggle` set, asking for the count already there
// removes it, and without it nothing changes.
Toggle underRotation(int count, bool toggle)
{
    // Captures by copy, because the returned function runs long after the parameters are gone.
    return [=](ZAVElementCode& c, int& out) { return c.setUnderRotation(count, toggle, &out); };
}

// Hands `out` straight to the handler, so a handler that refuses but still writes its state is
// caught by the row.
Toggle withInt(bool (ZAVElementCode::*handler)(int*))
{
    return [=](ZAVElementCode& c, int& out) { return (c.*handler)(&out); };
}

Toggle withBool(bool (ZAVElementCode::*handler)(bool*))
{
    return [=](ZAVElementCode& c, int& out) {
        bool set = false;
        const bool done = (c.*handler)(&set);
        // The handler writes a bool, which has no value to spare for "not written". So `out` is
        // set only when the handler reports success, and a refusal leaves the runner's starting
        // value.
        if (done)
            out = set ? 1 : 0;
        return done;
    };
}

Toggle vMark(int kind)
{
    // This handler reports no state, so its rows expect the unwritten value even on success.
    return [=](ZAVElementCode& c, int&) { return c.setVMark(kind); };
}

Toggle bMark(int kind)
{
    return [=](ZAVElementCode& c, int&) { return c.setBMark(kind); };
}

const Toggle exclamation = withInt(&ZAVElementCode::toggleExclamation);
const Toggle dollar = withInt(&ZAVElementCode::clearDollar);
const Toggle quarter = withInt(&ZAVElementCode::toggleQuarter);
const Toggle bonus = withInt(&ZAVElementCode::toggleBonus);
const Toggle wrongEdge = withBool(&ZAVElementCode::toggleWrongEdge);
const Toggle wrongEdge2 = withBool(&ZAVElementCode::toggleWrongEdge2);

// Lies outside the states 0 to 2 that the handlers report.
constexpr int kUnwritten = -7;

// One case: `result` is the handler's return value and `out` the state it reports. A false result
// alone does not say why nothing happened; the state does, being written for "already so" and left
// unwritten for "no jump to mark".
struct Row {
    const char* name;
    Toggle toggle;
    const char16_t* start;
    const char16_t* expected;
    bool result;
    int out;
};

void run(const Row& row)
{
    SCOPED_TRACE(row.name);
    ZAVElementCode code;
    code = row.start;
    int out = kUnwritten;
    EXPECT_EQ(row.toggle(code, out), row.result);
    EXPECT_EQ(text(code), row.expected);
    EXPECT_EQ(out, row.out);
    // The parts follow the new text.
    ZAVElementCode fresh;
    fresh = row.expected;
    // The assertion leaves this function on a difference, so the loop below does not index past
    // the end of the shorter list.
    ASSERT_EQ(code.parts().count(), fresh.parts().count());
    for (uint32_t i = 0; i < fresh.parts().count(); ++i)
        EXPECT_EQ(code.parts()[static_cast<int>(i)].compare(
                      vcore::str(fresh.parts()[static_cast<int>(i)]).getWCStr()),
                  0);
}

} // namespace

// Setting a rotation mark drops the quarter and bonus marks, and "<" and "<<" replace each other.
// An unchanged count returns false but still reports the state, and it leaves "q" alone. The mark
// goes on the last jump part, so in "3Lz+2T+SEQ" it lands on 2T.
TEST(ZAVElementCodeMarks, UnderRotation)
{
    const Row rows[] = {
        {"set drops quarter", underRotation(1, false), u"3Lzq", u"3Lz<", true, 1},
        {"switchable again clears", underRotation(1, true), u"3Lz<", u"3Lz", true, 0},
        {"downgrade over under-rotation", underRotation(2, false), u"3Lz<", u"3Lz<<", true, 2},
        {"under-rotation over downgrade", underRotation(1, true), u"3Lz<<", u"3Lz<", true, 1},
        {"switchable downgrade clears", underRotation(2, true), u"3Lz<<", u"3Lz", true, 0},
        {"same again changes nothing", underRotation(1, false), u"3Lz<", u"3Lz<", false, 1},
        {"unchanged keeps quarter", underRotation(0, false), u"3Lzq", u"3Lzq", false, 0},
        {"set drops bonus", underRotation(1, false), u"3Lzb", u"3Lz<", true, 1},
        {"switchable sets when off", underRotation(2, true), u"3Lz", u"3Lz<<", true, 2},
        {"last jump part", underRotation(1, false), u"3Lz+2T+SEQ", u"3Lz+2T<+SEQ", true, 1},
        {"no jump", underRotation(1, false), u"CCoSp4", u"CCoSp4", false, kUnwritten},
    };
    for (const Row& row : rows)
        run(row);
}

// The marks have a fixed order: "!" goes in before "q" and "b" but after a rotation. Only a "!" at
// that place is found, so "3Lz!<" gets a second one. Quarter and bonus push out a rotation on
// their own part, while the "<" in "3Lz<+2T" stays. clearDollar only removes its mark and reports
// 1 when there was none.
TEST(ZAVElementCodeMarks, ExclamationDollarQuarterBonus)
{
    const Row rows[] = {
        {"! before quarter and bonus", exclamation, u"3Fqb", u"3F!qb", true, 1},
        {"! off", exclamation, u"3F!qb", u"3Fqb", true, 0},
        {"! after rotation", exclamation, u"3Lz<", u"3Lz<!", true, 1},
        {"! inside is not found", exclamation, u"3Lz!<", u"3Lz!<!", true, 1},
        {"$ cleared", dollar, u"3Lz$", u"3Lz", true, 0},
        {"$ absent", dollar, u"3Lz", u"3Lz", true, 1},
        {"quarter drops rotation", quarter, u"3Lo<<", u"3Loq", true, 1},
        {"rotation inside a bonus hides the jump", quarter, u"3Lo<<b", u"3Lo<<b", false, kUnwritten},
        {"quarter off", quarter, u"3Loqb", u"3Lob", true, 0},
        {"quarter on last jump part", quarter, u"3Lz<+2T", u"3Lz<+2Tq", true, 1},
        {"empty parts kept", quarter, u"3Lz++2T", u"3Lz++2Tq", true, 1},
        {"bonus after quarter", bonus, u"3Loq", u"3Loqb", true, 1},
        {"bonus off", bonus, u"3Loqb", u"3Loq", true, 0},
        {"bonus drops rotation", bonus, u"3Lo<", u"3Lob", true, 1},
        {"no jump !", exclamation, u"CCoSp4", u"CCoSp4", false, kUnwritten},
        {"no jump $", dollar, u"StSq3", u"StSq3", false, kUnwritten},
        {"no jump q", quarter, u"CCoSp4", u"CCoSp4", false, kUnwritten},
        {"no jump b", bonus, u"CCoSp4", u"CCoSp4", false, kUnwritten},
    };
    for (const Row& row : rows)
        run(row);
}

// Setting one edge mark removes the other, but clearing one leaves the other: "3Lze!" loses only
// the mark that was toggled. The removed mark does not return later. "e" is placed directly behind
// the jump, before rotation and quarter. Unlike toggleExclamation, toggleWrongEdge2 finds the "!"
// in "3Lz!<".
TEST(ZAVElementCodeMarks, WrongEdge)
{
    const Row rows[] = {
        {"e replaces !", wrongEdge, u"3F!", u"3Fe", true, 1},
        {"e off, ! not back", wrongEdge, u"3Fe", u"3F", true, 0},
        {"e before rotation", wrongEdge, u"3F<", u"3Fe<", true, 1},
        {"e before quarter", wrongEdge, u"3Fq", u"3Feq", true, 1},
        {"! kept when e goes", wrongEdge, u"3Lze!", u"3Lz!", true, 0},
        {"! replaces e", wrongEdge2, u"3Lze", u"3Lz!", true, 1},
        {"! off", wrongEdge2, u"3Lz!", u"3Lz", true, 0},
        {"! off keeps rotation", wrongEdge2, u"3Lz!<", u"3Lz<", true, 0},
        {"e kept when ! goes", wrongEdge2, u"3Lze!", u"3Lze", true, 0},
        {"no jump e", wrongEdge, u"CCoSp4", u"CCoSp4", false, kUnwritten},
        {"no jump !", wrongEdge2, u"CCoSp4", u"CCoSp4", false, kUnwritten},
    };
    for (const Row& row : rows)
        run(row);
}

// Kind 0 is the bare letter and higher kinds add their digit, up to V2 and b3. The same kind again
// removes the mark and another kind replaces it. A kind out of range changes nothing but returns
// true, so true does not mean the text changed. False means there is no real part: SEQ, TRANSITION
// and REP do not count as one, and in "2A+SEQ" the mark goes on 2A.
TEST(ZAVElementCodeMarks, FeatureMarks)
{
    const Row rows[] = {
        {"V1 over V", vMark(1), u"CCoSp3V", u"CCoSp3V1", true, kUnwritten},
        {"V1 off", vMark(1), u"CCoSp3V1", u"CCoSp3", true, kUnwritten},
        {"V over V2 keeps e", vMark(0), u"CCoSp3V2e", u"CCoSp3Ve", true, kUnwritten},
        {"V2 over V1", vMark(2), u"CCoSp3V1", u"CCoSp3V2", true, kUnwritten},
        {"other kind keeps V2", vMark(5), u"CCoSp3V2e", u"CCoSp3V2e", true, kUnwritten},
        {"kind 3 keeps V1", vMark(3), u"CCoSp3V1", u"CCoSp3V1", true, kUnwritten},
        {"V before the other marks", vMark(0), u"3Lz!q", u"3LzV!q", true, kUnwritten},
        {"V before rotation", vMark(0), u"3Lz<<", u"3LzV<<", true, kUnwritten},
        {"V on the last real part", vMark(0), u"2A+SEQ", u"2AV+SEQ", true, kUnwritten},
        {"b and b3 both go", bMark(0), u"StSq3b3b", u"StSq3", true, kUnwritten},
        {"b2 over b1", bMark(2), u"StSq3b1", u"StSq3b2", true, kUnwritten},
        {"b3 set", bMark(3), u"StSq3", u"StSq3b3", true, kUnwritten},
        {"b1 off", bMark(1), u"StSq3b1e", u"StSq3e", true, kUnwritten},
        {"other kind keeps b2", bMark(7), u"StSq3b2", u"StSq3b2", true, kUnwritten},
        {"no real part V", vMark(0), u"SEQ+TRANSITION", u"SEQ+TRANSITION", false, kUnwritten},
        {"no real part b", bMark(0), u"REP", u"REP", false, kUnwritten},
    };
    for (const Row& row : rows)
        run(row);
}

// After clear() the code has no parts at all, so a handler that took the last part without looking
// would read outside the list. Each has to refuse and leave both the state and the text untouched.
TEST(ZAVElementCodeMarks, ClearedCodeHasNoPartToMark)
{
    const Toggle all[] = {underRotation(1, false), exclamation, dollar, quarter, bonus,
                          wrongEdge, wrongEdge2, vMark(0), bMark(0)};
    for (const Toggle& toggle : all) {
        ZAVElementCode code;
        code.clear();
        int out = kUnwritten;
        EXPECT_FALSE(toggle(code, out));
        EXPECT_EQ(out, kUnwritten);
        EXPECT_EQ(code.len(), 0u);
    }
}
