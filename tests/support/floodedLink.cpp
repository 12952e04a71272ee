#include "tests/support/floodedLink.h"

#include "tests/support/readingPeer.h"
#include "tests/support/silentPeer.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace vtest {

namespace {

using namespace std::chrono_literals;

// Past the 5 s a station gives a peer that takes nothing, however loaded the machine.
constexpr std::chrono::milliseconds kDropBound{60000};
// Reading a flood under the sanitizer on a loaded machine.
constexpr std::chrono::milliseconds kFloodBound{180000};

std::string lineText(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "L%06d", i);
    return text;
}

} // namespace

void floodPastASilentPeer(const FloodedLink& link)
{
    auto silent = std::make_unique<SilentPeer>(link.port);
    ASSERT_TRUE(silent->connected());
    const std::string silentHello = link.hello(0);
    if (!silentHello.empty()) {
        ASSERT_TRUE(silent->send(silentHello));
    }
    ASSERT_TRUE(silent->readAtLeast(link.greeting.size(), kDropBound));
    EXPECT_EQ(silent->received(), link.greeting);
    std::vector<std::unique_ptr<ReadingPeer>> readers;
    for (int k = 1; k <= link.readers; ++k) {
        readers.push_back(std::make_unique<ReadingPeer>(link.port, link.hello(k)));
        ASSERT_TRUE(readers.back()->connected());
    }
    ASSERT_TRUE(link.serves(link.readers + 1)) << "the link never served every peer";
    link.prepare();

    std::string expected = link.greeting;
    int answeredAt = -1;
    for (int i = 0; i < link.lines; ++i) {
        const std::string text = lineText(i);
        link.send(text);
        expected += link.wire(text);
        if (i == link.lines / 2)
            link.touch();
        if (i % 1000 == 999) {
            link.pump();
            if (answeredAt < 0 && link.touched())
                answeredAt = i;
        }
    }
    EXPECT_GE(answeredAt, link.lines / 2) << "the station did not answer the touch while the lines went out";

    for (size_t k = 0; k < readers.size(); ++k) {
        SCOPED_TRACE("reader " + std::to_string(k + 1));
        EXPECT_TRUE(waitFor([&] { return readers[k]->receivedSize() >= expected.size(); }, kFloodBound, link.pump))
            << readers[k]->receivedSize() << " of " << expected.size() << " bytes arrived";
        EXPECT_TRUE(readers[k]->received() == expected) << "a reader's lines are not the lines sent, in order";
        EXPECT_FALSE(readers[k]->ended());
    }

    // The silent peer's time is up: the station ends its connection while it still reads nothing.
    // Once it reads again, what it got is the start of what was sent.
    EXPECT_TRUE(waitFor([&] { return silent->dropped(); }, kDropBound, link.pump))
        << "the silent peer's connection did not end";
    EXPECT_TRUE(silent->readUntilEnded(kDropBound));
    EXPECT_LT(silent->received().size(), expected.size());
    EXPECT_EQ(expected.compare(0, silent->received().size(), silent->received()), 0)
        << "the silent peer got something else than the start of the lines";

    // Back, and reading: it gets what follows.
    ReadingPeer back(link.port, silentHello);
    ASSERT_TRUE(back.connected());
    const std::string after = link.wire("AFTER");
    EXPECT_TRUE(waitFor(
        [&] {
            if (back.received().find(after) != std::string::npos)
                return true;
            link.send("AFTER");
            return false;
        },
        kDropBound, [&] {
            link.pump();
            std::this_thread::sleep_for(10ms);
        }))
        << "the peer that came back got nothing";
    EXPECT_FALSE(back.ended());
}

} // namespace vtest
