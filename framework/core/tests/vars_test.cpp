#include "framework/core/var_array.h"
#include "framework/core/varlist.h"
#include "framework/core/vars.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using namespace vcore;

TEST(Vars, GrowsByDoublingAndMovesItsVariants)
{
    static_assert(!std::is_copy_constructible_v<vars>);
    // Room for two, so the third add has to double the capacity to 4 and move the variants already
    // held.
    vars args(2);
    var text(u"first");
    args.add(&text);
    args += u"second";
    var& third = args.add(nullptr);
    EXPECT_TRUE(third.isEmpty());
    EXPECT_EQ(args.capacity(), 4u);
    EXPECT_EQ(args.count(), 3u);
    // Index 3 lies within the capacity of 4 but past the count of 3, so the count is the limit.
    EXPECT_EQ(args[3], nullptr);
    EXPECT_EQ(args[-1], nullptr);
    ASSERT_NE(args[0], nullptr);
    // The texts survived the move and are copies of their own.
    EXPECT_NE(args[0]->bstrVal, text.bstrVal);
    EXPECT_EQ(std::u16string(args[0]->getS()), u"first");
    EXPECT_EQ(std::u16string(args.object(1)->getS()), u"second");
    EXPECT_EQ(static_cast<var*>(args), args[0]);
    args.clearAll();
    EXPECT_EQ(args.count(), 0u);
    EXPECT_EQ(args[0], nullptr);
}

TEST(Vars, ClipsAbsurdCapacities)
{
    const vars big(100000);
    EXPECT_EQ(big.capacity(), 4095u);
    // Growth cannot rest on doubling alone, as twice zero is still zero.
    vars none(0);
    none += u"grows";
    EXPECT_EQ(none.count(), 1u);
}

TEST(Varlist, AssignmentAppendsCopies)
{
    varlist a;
    a += u"x";
    varlist b;
    b += u"y";
    var target(u"z");
    var* ref = new var;
    ref->vt = VT_BYREF | VT_VARIANT;
    ref->pvarVal = &target;
    b += ref;
    a = b;
    ASSERT_EQ(a.count(), 3u);
    EXPECT_EQ(std::u16string(a[0]->getS()), u"x");
    EXPECT_EQ(std::u16string(a[1]->getS()), u"y");
    // A reference is copied from the variant it refers to.
    EXPECT_EQ(a[2]->vt, VT_BSTR);
    EXPECT_EQ(std::u16string(a[2]->getS()), u"z");
    EXPECT_NE(a[1], b[0]);
    // Appending a list to itself must stop at the count it had at the start: 3 becomes 6. A loop
    // that watched the growing count would not end.
    a = a;
    EXPECT_EQ(a.count(), 6u);
    // size() is the room allocated, not the number of variants held.
    EXPECT_EQ(a.size(), 64u);
}

TEST(VarArray, HoldsVariantsCountedFromZero)
{
    const var_array none(0);
    EXPECT_EQ(none.count(), 0u);
    EXPECT_EQ(const_cast<var_array&>(none).v(0), nullptr);

    var_array three(3);
    EXPECT_EQ(three.count(), 3u);
    ASSERT_NE(three.v(2), nullptr);
    three[1] = u"middle";
    EXPECT_EQ(std::u16string(three.v(1)->getS()), u"middle");
    EXPECT_EQ(three.v(3), nullptr);
    EXPECT_EQ(three.v(-1), nullptr);
    // Past the count a stand-in answers, and nothing is written into the array.
    three[7] = 5;
    EXPECT_TRUE(three[7].isEmpty());

    // A refused size still drops the old array, so safearray() is null afterwards.
    EXPECT_FALSE(three.create(0));
    EXPECT_EQ(three.safearray(), nullptr);
    EXPECT_TRUE(three.create(2));
    EXPECT_EQ(three.count(), 2u);
}

TEST(VarArray, TakesOverArraysAsTheyCome)
{
    // The array's own lower bound is 5, but v counts from zero: v(1) reaches its element 6, and
    // v(2) is past the end.
    var_array shifted(SafeArrayCreateVector(VT_VARIANT, 5, 2));
    ASSERT_NE(shifted.v(1), nullptr);
    EXPECT_EQ(shifted.v(2), nullptr);

    // An array of integers holds no variants to hand out.
    var_array integers(SafeArrayCreateVector(VT_I4, 0, 8));
    EXPECT_EQ(integers.count(), 8u);
    EXPECT_EQ(integers.v(0), nullptr);
}
