#include "kelvo/app/uiOutputBatch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A writer that holds its text while a batch is open and records each write it makes.
struct Writer {
    std::string name;
    std::vector<std::string>* writes;
    std::string held;

    void write(const std::string& text)
    {
        if (uiOutputBatch::hold(this, &Writer::flush)) {
            held += text;
            return;
        }
        writes->push_back(name + ":" + text);
    }
    static void flush(void* self)
    {
        auto* w = static_cast<Writer*>(self);
        if (!w->held.empty())
            w->writes->push_back(w->name + ":" + w->held);
        w->held.clear();
    }
};

} // namespace

TEST(UiOutputBatch, WritersWriteOnceWhenTheBatchClosesInTheOrderTheyFirstHeld)
{
    std::vector<std::string> writes;
    Writer log{"log", &writes, {}};
    Writer out{"out", &writes, {}};
    EXPECT_FALSE(uiOutputBatch::open());
    log.write("a");
    EXPECT_EQ(writes, std::vector<std::string>{"log:a"}) << "outside a batch at once";
    writes.clear();
    {
        uiOutputBatch batch;
        EXPECT_TRUE(uiOutputBatch::open());
        out.write("1");
        log.write("b");
        out.write("2");
        log.write("c");
        EXPECT_TRUE(writes.empty());
    }
    EXPECT_EQ(writes, (std::vector<std::string>{"out:12", "log:bc"}));
    EXPECT_FALSE(uiOutputBatch::open());
}

TEST(UiOutputBatch, InnerBatchesAndFlushNowWriteWhatIsHeld)
{
    std::vector<std::string> writes;
    Writer log{"log", &writes, {}};
    uiOutputBatch outer;
    log.write("a");
    {
        // A command run by a loop of its own, inside another one's batch.
        uiOutputBatch inner;
        log.write("b");
    }
    EXPECT_EQ(writes, std::vector<std::string>{"log:ab"});
    log.write("c");
    uiOutputBatch::flushNow();
    EXPECT_EQ(writes, (std::vector<std::string>{"log:ab", "log:c"}));
    log.write("d");
    bool otherThreadHolds = true;
    std::thread([&] { otherThreadHolds = uiOutputBatch::open(); }).join();
    EXPECT_FALSE(otherThreadHolds) << "threads never share a batch";
    uiOutputBatch::flushNow();
    EXPECT_EQ(writes.back(), "log:d");
}
