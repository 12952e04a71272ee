/*
 * Checks how alist grows, orders its entries and decides who deletes them. Elements write their id
 * to a log when destroyed, so a test can tell an entry that was merely dropped from one that was
 * deleted, and in what order. Lists built with false as second argument borrow their elements,
 * often from the stack, while those built with true get elements from the heap.
 */
#include "framework/core/alist.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>
#include <vector>

using namespace vcore;

namespace {

// Elements that record their own destruction.
struct Item {
    // Keeps a reference to the log, which must outlive the element; the fixture's log does.
    explicit Item(std::vector<int>& log, int id) : log(log), id(id) {}
    virtual ~Item() { log.push_back(id); }
    std::vector<int>& log;
    int id;
};

// Counts runs of the derived destructor separately, as the log is written by the base one and
// could not show that it was skipped.
struct Derived : Item {
    Derived(std::vector<int>& log, int id, int& extra) : Item(log, id), extra(extra) {}
    ~Derived() override { ++extra; }
    int& extra;
};

// noexcept(false) is needed because destructors are noexcept by default, and a throw would then
// end the program. The count goes up before the throw, so failed deletions are counted too.
struct Throwing {
    explicit Throwing(int& deleted) : deleted(deleted) {}
    ~Throwing() noexcept(false)
    {
        ++deleted;
        throw std::runtime_error("failing element");
    }
    int& deleted;
};

class AlistTest : public testing::Test {
protected:
    // The caller gets a heap object, to be deleted by an owning list or by the test itself.
    Item* item(int id) { return new Item(log, id); }
    std::vector<int> log;
};

} // namespace

TEST_F(AlistTest, GrowsFromSixteenByDoubling)
{
    static_assert(!std::is_copy_constructible_v<alist<Item>>);
    static_assert(!std::is_copy_assignable_v<alist<Item>>);
    alist<Item> list(0, false);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_FALSE(list.allocArray(0));
    Item items[17] = {Item(log, 0), Item(log, 1), Item(log, 2), Item(log, 3), Item(log, 4),
                      Item(log, 5), Item(log, 6), Item(log, 7), Item(log, 8), Item(log, 9),
                      Item(log, 10), Item(log, 11), Item(log, 12), Item(log, 13),
                      Item(log, 14), Item(log, 15), Item(log, 16)};
    // Capacity 0 allocates nothing until the first add, which makes room for 16. The 17th entry
    // doubles that to 32.
    list.add(&items[0]);
    EXPECT_EQ(list.size(), 16u);
    for (int i = 1; i < 17; ++i)
        list.add(&items[i]);
    EXPECT_EQ(list.size(), 32u);
    EXPECT_EQ(list.count(), 17u);
    EXPECT_EQ(list[16], &items[16]);
    EXPECT_EQ(list[17], nullptr);
    EXPECT_EQ(list[-1], nullptr);
    const alist<Item> byDefault;
    EXPECT_EQ(byDefault.size(), 256u);
    EXPECT_TRUE(byDefault.autoDelete());
}

// The list starts as p, x, p, y. pos() reports the first p, and remove() by pointer drops both,
// leaving x, y.
TEST_F(AlistTest, KeepsOrderWhenEntriesComeAndGo)
{
    alist<Item> list(4, false);
    Item p(log, 1), x(log, 2), y(log, 3), z(log, 4);
    list.add(&p);
    list.add(&x);
    list.push(&p);
    list.add(&y);
    EXPECT_EQ(list.pos(&p), 0);
    EXPECT_TRUE(list.member(&y));
    EXPECT_TRUE(list.remove(&p));
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list[0], &x);
    EXPECT_EQ(list[1], &y);
    EXPECT_FALSE(list.remove(&p));
    EXPECT_EQ(list.pos(&p), -1);

    list.insert(&z, 1);
    // An index past the end appends, giving x, z, y, p. Swapping 0 and 3 turns that into p, z, y,
    // x.
    list.insert(&p, 99);
    EXPECT_EQ(list[1], &z);
    EXPECT_EQ(list.last(), &p);
    list.swap(0, 3);
    EXPECT_EQ(list[0], &p);
    EXPECT_EQ(list.top(), &x);
    // The count is one past the last valid index, so this swap changes nothing.
    list.swap(0, list.count());
    EXPECT_EQ(list[0], &p);
    EXPECT_EQ(list.pop(), &x);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_TRUE(list.remove(0u));
    EXPECT_FALSE(list.remove(5u));
    EXPECT_EQ(list[0], &z);
    EXPECT_TRUE(log.empty());
}

// The entries are 1, 2, 1, null, 3. Deleting by pointer leaves 2, null, 3, and deleting index 1
// then takes out the null entry without adding to the log.
TEST_F(AlistTest, OwningListsDeleteWhatTheyTakeOut)
{
    {
        alist<Item> owning(8, true);
        Item* a = item(1);
        owning.add(a);
        owning.add(item(2));
        owning.add(a);
        owning.add(nullptr);
        owning.add(item(3));
        // Taken out twice, deleted once.
        EXPECT_TRUE(owning.del(a));
        EXPECT_EQ(log, std::vector<int>{1});
        EXPECT_TRUE(owning.del(1u));
        EXPECT_EQ(owning.count(), 2u);
        EXPECT_FALSE(owning.del(7u));
        Item* handedBack = owning.pop();
        EXPECT_EQ(handedBack->id, 3);
        delete handedBack;
    }
    // The popped element was the caller's to delete; the destructor deleted the rest.
    EXPECT_EQ(log, (std::vector<int>{1, 3, 2}));
}

// del() reports success for an entry it merely lets go. The last add leaves an entry for the
// list's destructor, which must not delete it either; `kept` lives until after the log is checked.
TEST_F(AlistTest, ListsWithoutAutoDeleteOnlyLetGo)
{
    Item kept(log, 5);
    {
        alist<Item> borrowing(4, false);
        borrowing.add(&kept);
        borrowing.add(&kept);
        EXPECT_TRUE(borrowing.del(0));
        EXPECT_TRUE(borrowing.del(&kept));
        borrowing.add(&kept);
        borrowing.clearAll();
        EXPECT_EQ(borrowing.count(), 0u);
        EXPECT_EQ(borrowing[0], nullptr);
        borrowing.add(&kept);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(AlistTest, ElementsAreDeletedThroughTheirOwnDestructor)
{
    int extra = 0;
    {
        alist<Item> list;
        list.add(new Derived(log, 7, extra));
    }
    EXPECT_EQ(extra, 1);
    EXPECT_EQ(log, std::vector<int>{7});
}

// clearAll has to hold back what the destructors throw, or the second element would be missed and
// the test would fail on the exception.
TEST_F(AlistTest, AFailingElementDoesNotStopTheOthers)
{
    int deleted = 0;
    alist<Throwing> list(4, true);
    list.add(new Throwing(deleted));
    list.add(new Throwing(deleted));
    list.clearAll();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(list.count(), 0u);
}

// Taking from index 1 of a, b, null, c moves b and stops at the null. The entries left behind
// close up to a, null, c.
TEST_F(AlistTest, TakeListStopsAtANullEntry)
{
    Item a(log, 1), b(log, 2), c(log, 3);
    alist<Item> other(4, false);
    other.add(&a);
    other.add(&b);
    other.add(nullptr);
    other.add(&c);
    alist<Item> list(4, false);
    list.takeList(other, 1);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list[0], &b);
    ASSERT_EQ(other.count(), 3u);
    EXPECT_EQ(other[0], &a);
    EXPECT_EQ(other[1], nullptr);
    EXPECT_EQ(other[2], &c);
}

// The source gives up its autoDelete with its elements, so its end leaves the log empty. The
// target then deletes them in list order.
TEST_F(AlistTest, AppendingAListMovesItsElementsAndItsDuty)
{
    {
        alist<Item> target(2, true);
        {
            alist<Item> source(2, true);
            source.add(item(1));
            source.add(item(2));
            target << source;
            EXPECT_EQ(source.count(), 0u);
            EXPECT_FALSE(source.autoDelete());
            EXPECT_EQ(target.count(), 2u);
        }
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<int>{1, 2}));

    // Into a list that does not delete, the moved elements are the caller's again.
    Item* orphan = item(3);
    {
        alist<Item> borrowing(2, false);
        alist<Item> source(2, true);
        source.add(orphan);
        borrowing << source;
    }
    // Still the two entries from the first part, so the orphan is alive and the delete below is
    // its first.
    EXPECT_EQ(log.size(), 2u);
    delete orphan;
}
