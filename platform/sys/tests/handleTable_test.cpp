/*
 * Checks how a handle table issues, finds and retires 32-bit values. The tests treat the low 16
 * bits as the slot and compare them apart from the rest, because a slot can be taken again while
 * the full value must differ. Zero stands for no handle, both as the answer of a full table and as
 * a value to look up.
 */
#include "platform/internal/handleTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using platform::internal::HandleTable;
using platform::internal::HandleTag;

TEST(HandleTable, StaleValueIsRefusedAfterItsSlotIsReused)
{
    HandleTable<std::string> table(HandleTag::Window);
    const uint32_t first = table.add("first");
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(table.remove(first));
    // Fill the table until the freed slot is taken again.
    uint32_t reused = 0;
    // A freed slot need not come back at once, so the search goes on until the low bits match; the
    // bound ends it if they never do.
    for (int i = 0; i < 100000 && reused == 0; ++i) {
        const uint32_t h = table.add("later");
        if ((h & 0xFFFF) == (first & 0xFFFF))
            reused = h;
    }
    ASSERT_NE(reused, 0u);
    EXPECT_NE(reused, first);
    EXPECT_EQ(table.find(first), nullptr);
    ASSERT_NE(table.find(reused), nullptr);
    EXPECT_EQ(*table.find(reused), "later");
}

TEST(HandleTable, FreedSlotsAreReusedOldestFirst)
{
    HandleTable<int> table(HandleTag::Kernel);
    const uint32_t a = table.add(1);
    const uint32_t b = table.add(2);
    table.remove(a);
    table.remove(b);
    EXPECT_EQ(table.add(3) & 0xFFFF, a & 0xFFFF);
    EXPECT_EQ(table.add(4) & 0xFFFF, b & 0xFFFF);
}

TEST(HandleTable, ValuesOfOneTableAreForeignToAnother)
{
    HandleTable<int> windows(HandleTag::Window);
    HandleTable<int> kernel(HandleTag::Kernel);
    const uint32_t w = windows.add(1);
    kernel.add(2);
    EXPECT_EQ(kernel.find(w), nullptr);
    EXPECT_EQ(kernel.find(0), nullptr);
    EXPECT_FALSE(kernel.remove(w));
    EXPECT_EQ(kernel.size(), 1u);
}

TEST(HandleTable, EntriesStayPutWhileTheTableGrows)
{
    HandleTable<int> table(HandleTag::GdiObject);
    // Keeps a raw pointer into the table, so growth that moved entries would leave it dangling.
    int* first = table.find(table.add(7));
    for (int i = 0; i < 5000; ++i)
        table.add(i);
    EXPECT_EQ(*first, 7);
}

TEST(HandleTable, FullTableAnswersZero)
{
    HandleTable<char> table(HandleTag::DeviceContext);
    std::set<uint32_t> seen;
    // Collecting into a set makes a value issued twice show up as a smaller size.
    for (uint32_t i = 0; i < HandleTable<char>::kMaxSlots; ++i)
        seen.insert(table.add('x'));
    EXPECT_EQ(seen.size(), HandleTable<char>::kMaxSlots);
    EXPECT_EQ(seen.count(0), 0u);
    EXPECT_EQ(table.add('y'), 0u);
}
