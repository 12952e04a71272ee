/*
 * Exercises a queue of H.264 units that is filled from one thread and drained by an event loop.
 * The fixture runs the loop on its own thread, where a reader asks for a unit, stores a copy and
 * asks again until the source closes, while the test thread pushes data and polls the stored
 * copies. The last test has no second thread: it fills the queue first and then runs the loop
 * itself.
 */
#include "strelka/CNalUnitSource.h"

#include "strelka/BasicTaskScheduler.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A source on a running event loop and a reader that takes every unit, as a sink does.
class NalUnitSourceTest : public testing::Test {
protected:
    // The first request is posted, so it runs on the loop thread like the later ones, and the
    // buffer is touched by that thread alone.
    NalUnitSourceTest()
        : scheduler(BasicTaskScheduler::createNew())
        , source(*scheduler)
        , loop([this] { scheduler->doEventLoop(&watch); })
    {
        scheduler->post([this] { ask(); });
    }

    // The flag must be set before the join, or the loop would never return. Joining here, before
    // any member is destroyed, keeps the loop from using a dead source or buffer.
    ~NalUnitSourceTest() override
    {
        watch = 1;
        loop.join();
    }

    void ask()
    {
        source.getNextFrame(buffer, &NalUnitSourceTest::afterGetting, this,
                            &NalUnitSourceTest::onClose, this);
    }

    static void afterGetting(void* self, unsigned frameSize, unsigned, int64_t)
    {
        auto* test = static_cast<NalUnitSourceTest*>(self);
        {
            std::lock_guard<std::mutex> guard(test->lock);
            test->units.emplace_back(test->buffer.begin(), test->buffer.begin() + frameSize);
        }
        // Asked again only after the lock is released: a unit delivered from within this call
        // would lock the same non-recursive mutex twice.
        test->ask();
    }

    static void onClose(void* self) { static_cast<NalUnitSourceTest*>(self)->closed = true; }

    std::vector<Bytes> received()
    {
        std::lock_guard<std::mutex> guard(lock);
        return units;
    }

    std::unique_ptr<BasicTaskScheduler> scheduler;
    CNalUnitSource source;
    std::atomic<char> watch{0};
    // Small on purpose: a larger unit grows it.
    std::vector<unsigned char> buffer = std::vector<unsigned char>(4);
    std::mutex lock;
    std::vector<Bytes> units;
    std::atomic<bool> closed{false};
    // Declared last because members are initialized in this order: the thread starts using the
    // scheduler and the flag at once.
    std::thread loop;
};

TEST_F(NalUnitSourceTest, ByteStreamsAreCutIntoUnitsAtEveryStartCode)
{
    struct Row {
        const char* name;
        Bytes stream;
        std::vector<Bytes> units;
    };
    const Row rows[] = {
        {"four-byte start code", {0, 0, 0, 1, 0x65, 0x88, 0x84}, {{0x65, 0x88, 0x84}}},
        {"parameter sets in one buffer",
         {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xce, 0, 0, 1, 0x06, 0x05},
         {{0x67, 0x42}, {0x68, 0xce}, {0x06, 0x05}}},
        {"no start code", {0x41, 0x9a, 0x00, 0x03}, {{0x41, 0x9a, 0x00, 0x03}}},
        {"trailing zeros", {0, 0, 1, 0x41, 0x9a, 0, 0}, {{0x41, 0x9a}}},
        {"start codes only", {0, 0, 0, 1, 0, 0, 1}, {}},
    };
    // Running total over the rows (1, 4, 5, 6, 6), since the fixture's list is never cleared. Each
    // row then compares only the tail it added; the last row adds nothing and compares an empty
    // tail.
    size_t expected = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        source.pushUnits(row.stream.data(), row.stream.size());
        expected += row.units.size();
        ASSERT_TRUE(vtest::waitFor([&] { return received().size() == expected; }));
        const std::vector<Bytes> all = received();
        EXPECT_EQ(std::vector<Bytes>(all.end() - static_cast<long>(row.units.size()), all.end()),
                  row.units);
    }
}

TEST_F(NalUnitSourceTest, UnitsFromOtherThreadsArriveInOrderThenTheEnd)
{
    std::thread network([this] {
        for (uint8_t i = 1; i <= 200; ++i) {
            // Unit i is i bytes of value i, so a lost, reordered or cut unit shows up in the
            // comparison below.
            const Bytes unit(i, i);
            source.pushUnit(unit.data(), unit.size());
        }
        source.endOfStream();
    });
    network.join();
    ASSERT_TRUE(vtest::waitFor([&] { return closed.load(); }));
    const std::vector<Bytes> all = received();
    ASSERT_EQ(all.size(), 200u);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], Bytes(i + 1, static_cast<uint8_t>(i + 1)));
}

TEST(NalUnitSource, UnitsNobodyTakesStopQueueingAtTheBound)
{
    std::unique_ptr<BasicTaskScheduler> scheduler(BasicTaskScheduler::createNew());
    CNalUnitSource source(*scheduler);
    const Bytes big(1 << 20, 0x41);
    // Pushes 80 MiB while no loop is running, so nothing drains the queue in between.
    for (int i = 0; i < 80; ++i)
        source.pushUnit(big.data(), big.size());

    // A reader that comes late gets the first 64 units, then the end.
    std::vector<unsigned char> buffer;
    std::atomic<char> watch{0};
    int received = 0;
    struct Reader {
        CNalUnitSource* source;
        std::vector<unsigned char>* buffer;
        int* received;
        std::atomic<char>* watch;
        static void after(void* self, unsigned, unsigned, int64_t)
        {
            auto* reader = static_cast<Reader*>(self);
            ++*reader->received;
            reader->ask();
        }
        // Setting the flag is what makes the loop below return, so the test ends only if the end
        // is reported after the queued units.
        static void close(void* self) { *static_cast<Reader*>(self)->watch = 1; }
        void ask() { source->getNextFrame(*buffer, &after, this, &close, this); }
    } reader{&source, &buffer, &received, &watch};
    source.endOfStream();
    scheduler->post([&] { reader.ask(); });
    scheduler->doEventLoop(&watch);
    EXPECT_EQ(received, static_cast<int>(CNalUnitSource::kMaxQueuedBytes / big.size()));
}

} // namespace
