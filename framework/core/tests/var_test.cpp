/*
 * Checks how a variant converts to numbers, truth values and text, how it compares, what it owns
 * and how it reads through references. The helpers in the unnamed namespace set vt and one value
 * field by hand, which gives variants of exact types such as VT_I2 or VT_LPSTR. The wider checks
 * are tables: each row holds a ready variant and the expected result, and one loop runs them with
 * the row's name in the trace. The later tests work on single variants step by step, because there
 * the order of assignments, deletions and writes is what is being checked.
 */
#include "framework/core/var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

using namespace vcore;

namespace {

// Copies by length and not up to a terminator, so a wrong len() or an embedded zero shows up in
// the comparison.
std::u16string text(const str& s)
{
    return std::u16string(s.getWCStr(), s.len());
}

// Writes all 64 bits of the union, and the narrower members then see the low bits on a
// little-endian machine. With VT_I2 and 0xFFFF, the 16-bit member reads -1.
var typed(VARTYPE vt, int64_t bits)
{
    var v;
    v.vt = vt;
    v.llVal = bits;
    return v;
}

var real4(float f)
{
    var v;
    v.vt = VT_R4;
    v.fltVal = f;
    return v;
}

// Stores the caller's pointer without a copy, so the bytes must outlive the variant. The callers
// here pass string literals, which also may not be written through this pointer.
var lpstr(const char* bytes)
{
    var v;
    v.vt = VT_LPSTR;
    v.pszVal = const_cast<char*>(bytes);
    return v;
}

} // namespace

TEST(Var, ConvertsNumbersByType)
{
    // Columns i, i64 and f are what getI, getI64 and getF must give. 0x8000 is sign extended to
    // -32768 even for VT_UI2, while one byte 0xFF stays 255. (1 << 32) + 5 loses its high word in
    // getI and gives 5. 1e20 fits neither integer type and gives the minimum of each. Text takes a
    // comma as the decimal point, so "3,7" is 3.7 as a real and 3 as an integer.
    struct Row {
        const char* name;
        var v;
        int32_t i;
        int64_t i64;
        double f;
    } rows[] = {
        {"empty", var(), 0, 0, 0.0},
        {"int", var(-7), -7, -7, -7.0},
        {"16-bit", typed(VT_I2, 0xFFFF), -1, -1, -1.0},
        {"unsigned 16-bit reads signed", typed(VT_UI2, 0x8000), -32768, -32768, -32768.0},
        {"bytes are unsigned", typed(VT_I1, 0xFF), 255, 255, 255.0},
        {"unsigned 32-bit reads signed", typed(VT_UI4, 0xFFFFFFFF), -1, -1, -1.0},
        {"64-bit", typed(VT_I8, (int64_t{1} << 32) + 5), 5, (int64_t{1} << 32) + 5,
         4294967301.0},
        {"bool", varB(true), -1, -1, -1.0},
        {"real truncates", varF(-2.9), -2, -2, -2.9},
        {"float", real4(2.5f), 2, 2, 2.5},
        {"real out of range", varF(1e20), INT32_MIN, INT64_MIN, 1e20},
        {"text with comma", varS(u"3,7"), 3, 3, 3.7},
        {"negative text", varS(u"-2.9"), -2, -2, -2.9},
        {"hex text", varS(u"0x1F"), 31, 31, 31.0},
        {"expression text", varS(u"2*3"), 6, 6, 6.0},
        {"words", varS(u"abc"), 0, 0, 0.0},
        {"null text", varS(), 0, 0, 0.0},
        {"8-bit text", lpstr("2,5"), 2, 2, 2.5},
        {"pointer", varP(&rows), 0, 0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.v.getI(), row.i);
        EXPECT_EQ(row.v.getI64(), row.i64);
        // Allows a difference of a few units in the last place, as values parsed from text need
        // not match the literal bit for bit.
        EXPECT_DOUBLE_EQ(row.v.getF(), row.f);
    }
}

TEST(Var, TruthWordsInAnyCase)
{
    // A word has to match as a whole, so "yes " with its blank is false. Other text counts by its
    // integer part: "0.9" is false and "2.5" true. A real only has to differ from zero, which
    // makes 0.5 and NaN true. The words are not recognised in 8-bit text.
    struct Row {
        const char* name;
        var v;
        bool expected;
    } rows[] = {
        {"yes", varS(u"yes"), true},
        {"YES", varS(u"YES"), true},
        {"Wahr", varS(u"Wahr"), true},
        {"true", varS(u"true"), true},
        {"On", varS(u"On"), true},
        {"ja", varS(u"ja"), true},
        {"an", varS(u"an"), true},
        {"no", varS(u"no"), false},
        {"yes with blank", varS(u"yes "), false},
        {"0.9", varS(u"0.9"), false},
        {"2", varS(u"2"), true},
        {"2.5", varS(u"2.5"), true},
        {"empty text", varS(u""), false},
        {"real 0.5", varF(0.5), true},
        {"integer 0", varI(0), false},
        {"integer 1", varI(1), true},
        {"bool false", varB(false), false},
        {"empty", var(), false},
        {"not a number", varF(NAN), true},
        {"8-bit yes is no number", lpstr("yes"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.v.getB(), row.expected);
    }
}

TEST(Var, WritesValuesAsSettingsFilesHoldThem)
{
    // An address with no object behind it. Building, copying and destroying the variant must
    // therefore not call AddRef or Release through it.
    IDispatch* dispatch = reinterpret_cast<IDispatch*>(uintptr_t{0xBEEF});
    // Reals pass through a float before they are written. Near 1234567.891 floats are 0.125 apart,
    // which gives 1234567.875; near 123456789 they are 8 apart, which gives 123456792. Quoting
    // puts marks around the text but leaves inner marks unescaped.
    struct Row {
        const char* name;
        var v;
        bool quoted;
        std::u16string expected;
    } rows[] = {
        {"real 0.1", varF(0.1), false, u"0.1"},
        {"real rounds through a float", varF(1234567.891), false, u"1234567.875"},
        {"large real", varF(123456789.0), false, u"123456792"},
        {"whole real", varF(3.0), false, u"3"},
        {"negative real", varF(-2.5), false, u"-2.5"},
        {"float", real4(2.0f), false, u"2"},
        {"float four decimals", real4(0.12345f), false, u"0.1235"},
        {"text", varS(u"a b"), false, u"a b"},
        {"quoted text", varS(u"say \"hi\""), true, u"\"say \"hi\"\""},
        {"null text", varS(), false, u""},
        {"true", varB(true), false, u"TRUE"},
        {"false", varB(false), false, u"FALSE"},
        {"integer", varI(-5), false, u"-5"},
        {"64-bit writes the low word", varI64((int64_t{1} << 32) + 5), false, u"5"},
        {"empty", var(), false, u"0"},
        {"dispatch", var(dispatch), false, u"    beef"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with old content, so a toStr that appends, or leaves the string alone for null
        // text, fails the comparison.
        str out(u"previous");
        row.v.toStr(out, row.quoted);
        EXPECT_EQ(text(out), row.expected);
    }
}

TEST(Var, EqualOnlyForTheSameTypeAndValue)
{
    int object = 0;
    // Comparison converts nothing: integer 1 equals neither the text "1" nor the real 1.0. Null
    // and empty text count as the same value.
    struct Row {
        const char* name;
        var a;
        var b;
        bool equal;
    } rows[] = {
        {"integer and text", varI(1), varS(u"1"), false},
        {"integer and real", varI(1), varF(1.0), false},
        {"texts differ in case", varS(u"A"), varS(u"a"), false},
        {"same text", varS(u"A"), varS(u"A"), true},
        {"same real", varF(0.5), varF(0.5), true},
        {"booleans", varB(true), varB(true), true},
        {"integers", varI(4), varI(4), true},
        {"pointers", varP(&object), varP(&object), true},
        {"null and empty text", varS(), varS(u""), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.equal);
        // Checked apart from == so the two operators cannot drift into different answers.
        EXPECT_EQ(row.a != row.b, !row.equal);
    }
}

TEST(Var, OwnsItsTextAndNothingElse)
{
    // Lives on the heap so that it can be deleted before second is read. If the assignment had
    // shared the text, second would be left with a freed pointer.
    var* first = new var(u"setting");
    var second;
    second = *first;
    EXPECT_NE(second.bstrVal, first->bstrVal);
    delete first;
    EXPECT_EQ(std::u16string(second.getS()), u"setting");

    // Overwriting second next must release only its own text and leave this copy's alone.
    var copy(second);
    second.setI(3);
    EXPECT_EQ(std::u16string(copy.getS()), u"setting");
    // Self-assignment would lose the text if the old value were freed before the new one was
    // copied.
    copy = copy;
    EXPECT_EQ(std::u16string(copy.getS()), u"setting");
    // Setting a variant from its own text keeps the text.
    copy.setS(copy.getS());
    EXPECT_EQ(std::u16string(copy.getS()), u"setting");

    // The cast selects the overload for a plain VARIANT instead of the copy constructor; that path
    // has to duplicate the text as well.
    var fromVariant(static_cast<const VARIANT&>(copy));
    EXPECT_NE(fromVariant.bstrVal, copy.bstrVal);
    // A null source gives the integer 0, so the result can be read without a check.
    const var fromNull(static_cast<const VARIANT*>(nullptr));
    EXPECT_EQ(fromNull.vt, VT_I4);
    EXPECT_EQ(fromNull.getI(), 0);

    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 2);
    {
        // The inner block ends holder's life before the array is destroyed, so the result of
        // SafeArrayDestroy tells whether the array is still there.
        var holder(array);
        EXPECT_EQ(holder.vt, VT_SAFEARRAY);
        EXPECT_EQ(holder.getArray(), array);
    }
    // The variant never destroys an array.
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    var emptied(u"x");
    emptied.setEmpty();
    EXPECT_TRUE(emptied.isEmpty());
    // The pointer is cleared together with the type, so no stale text address stays in the union.
    EXPECT_EQ(emptied.bstrVal, nullptr);
}

TEST(Var, AssignmentPicksTheType)
{
    // One variant takes the values in turn, so each assignment also has to replace the type and
    // value left by the one before.
    var v;
    v = 5;
    EXPECT_EQ(v.vt, VT_I4);
    v = static_cast<short>(-2);
    EXPECT_EQ(v.getI(), -2);
    v = static_cast<unsigned char>(200);
    EXPECT_EQ(v.getI(), 200);
    v = 5000000000LL;
    EXPECT_EQ(v.vt, VT_I8);
    EXPECT_EQ(v.getI64(), 5000000000LL);
    // int64_t and long long can be distinct types of the same size, so both need an assignment
    // that ends in VT_I8.
    v = int64_t{-1};
    EXPECT_EQ(v.vt, VT_I8);
    v = 2.5f;
    EXPECT_EQ(v.vt, VT_R8);
    v = true;
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    // A byte above 0x7F becomes the character of the same number: 0xE9 turns into U+00E9.
    v = "caf\xE9";
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.getS()), u"caf\u00E9");
    v = str(u"from str");
    EXPECT_EQ(std::u16string(v.getS()), u"from str");
    v = u"wide";
    EXPECT_TRUE(v.isS());
    int object = 0;
    v = static_cast<void*>(&object);
    EXPECT_TRUE(v.isP());
    EXPECT_EQ(v.getP(), &object);
    EXPECT_EQ(v.getD(), nullptr);

    // The shift needs a long of 64 bits, and the value proves that the constructor does not cut it
    // to 32.
    long linuxLong = 1L << 40;
    const var wide(linuxLong);
    EXPECT_EQ(wide.getI64(), 1L << 40);
    bool flag = true;
    const var b(flag);
    EXPECT_TRUE(b.isB());
}

TEST(Var, TypeTests)
{
    IUnknown* unknown = reinterpret_cast<IUnknown*>(uintptr_t{0x10});
    IDispatch* dispatch = reinterpret_cast<IDispatch*>(uintptr_t{0x20});
    // isI covers the integer widths, bytes and 64-bit included, whereas isI64 accepts just the
    // wide one. In the same way a dispatch pointer also passes isU, but a plain IUnknown fails
    // isD.
    EXPECT_TRUE(varI(1).isI());
    EXPECT_TRUE(typed(VT_UI1, 1).isI());
    EXPECT_FALSE(varI(1).isI64());
    EXPECT_TRUE(varI64(1).isI() && varI64(1).isI64());
    EXPECT_TRUE(varF(1).isF() && real4(1).isF());
    EXPECT_TRUE(varS(u"").isS());
    EXPECT_TRUE(lpstr("").isC());
    EXPECT_TRUE(varU(unknown).isU());
    EXPECT_FALSE(varU(unknown).isD());
    const var d(dispatch);
    EXPECT_TRUE(d.isD() && d.isU());
    EXPECT_EQ(d.getD(), dispatch);
    EXPECT_EQ(varU(unknown).getU(), unknown);
    EXPECT_TRUE(varB().isB());
    EXPECT_TRUE(varP().isP());
    EXPECT_TRUE(var().isEmpty());
}

TEST(Var, ReferencesAreReadThroughTheirTarget)
{
    var target(u"12");
    var ref;
    // Type tests and getters must follow pvarVal to the target, which has to outlive this variant.
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &target;
    EXPECT_TRUE(ref.isS());
    EXPECT_EQ(ref.getI(), 12);
    EXPECT_EQ(&ref.v(), &target);
    EXPECT_EQ(ref.ref(), &target);

    LONG number = 41;
    var byRef;
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &number;
    EXPECT_EQ(byRef.getI(), 41);
    // dataI returns a reference to the LONG behind plVal, so the write lands in number and not in
    // the variant's own field.
    byRef.dataI() = 42;
    EXPECT_EQ(number, 42);
    // Not by reference: the value field itself.
    var plain(7);
    plain.dataI() = 8;
    EXPECT_EQ(plain.getI(), 8);

    double real = 1.5;
    var realRef;
    realRef.vt = VT_BYREF | VT_R8;
    realRef.pdblVal = &real;
    EXPECT_DOUBLE_EQ(realRef.getF(), 1.5);
    realRef.dataF() = 2.5;
    EXPECT_DOUBLE_EQ(real, 2.5);
}

TEST(Var, EightBitTextsBecomeWideWhenRead)
{
    var v = lpstr("ab\xE9");
    EXPECT_EQ(std::u16string(v.getS()), u"ab\u00E9");
    // getS replaced the 8-bit pointer by wide text inside the variant itself, so reading changes
    // its type.
    EXPECT_EQ(v.vt, VT_BSTR);
    // A variant without text must answer with an empty string and not null, since building a
    // u16string from a null pointer is undefined.
    EXPECT_EQ(std::u16string(var().getS()), u"");
    EXPECT_EQ(std::u16string(varI(5).getS()), u"");
    EXPECT_EQ(text(static_cast<str>(varS(u"x"))), u"x");
}

TEST(Var, EightBitScratchTextBelongsToTheCallingThread)
{
    var main(u"main \u0141");
    // The pointer leads into scratch text, which has to survive a conversion made by another
    // thread. With one shared buffer it would read "other thread" after the join.
    const char* mainText = static_cast<const char*>(main);
    std::string otherText;
    std::thread other([&] {
        var v(u"other thread");
        otherText = static_cast<const char*>(v);
    });
    // Joining first makes the other thread's write to otherText visible here and rules out a data
    // race.
    other.join();
    EXPECT_STREQ(mainText, "main ?");
    EXPECT_EQ(otherText, "other thread");
}
