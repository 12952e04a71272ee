#include "framework/core/internal/timeService.h"
#include "framework/core/netPort.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using vnet::netPort;

// A time service of our own on loopback: every client gets the 4 bytes of `seconds` and is
// closed, as the service does.
class TimeService : public netPort {
public:
    explicit TimeService(uint32_t seconds) : _seconds(seconds) {}
    ~TimeService() override { close(); }
    bool vOpen(vcore::ioport& client) override
    {
        ++asked;
        const unsigned char answer[4] = {static_cast<unsigned char>(_seconds >> 24),
                                         static_cast<unsigned char>(_seconds >> 16),
                                         static_cast<unsigned char>(_seconds >> 8),
                                         static_cast<unsigned char>(_seconds)};
        client.write(answer, 4, nullptr);
        client.close();
        return true;
    }
    std::atomic<int> asked{0};

private:
    uint32_t _seconds;
};

// Each host has one second to answer; our server is named twice, so a loaded machine that misses
// the first second does not fail the test.

// 2024-01-01 00:00:00 UTC: 3,913,056,000 s since 1900.
constexpr uint32_t kSeconds2024 = 3913056000u;
constexpr uint64_t kTicks2024 = (3913056000ULL + 9435484800ULL) * 10000000ULL;

TEST(TimeService, AnswerBecomesTicksSince1601)
{
    TimeService service(kSeconds2024);
    service.bindAddress() = 0x7F000001;
    ASSERT_TRUE(service.open(u"", false, true, 0, false, false));
    uint64_t ticks = 0;
    EXPECT_TRUE(vnet::internal::queryTimeService(ticks, {u"127.0.0.1", u"127.0.0.1"}, service.port()));
    EXPECT_EQ(ticks, kTicks2024);
}

TEST(TimeService, NextHostIsAskedWhenOneDoesNotAnswer)
{
    TimeService service(kSeconds2024);
    service.bindAddress() = 0x7F000001;
    ASSERT_TRUE(service.open(u"", false, true, 0, false, false));
    uint64_t ticks = 0;
    // Nothing listens on 127.0.0.2: the query moves on to the next host.
    EXPECT_TRUE(vnet::internal::queryTimeService(ticks, {u"127.0.0.2", u"127.0.0.1", u"127.0.0.1"},
                                                 service.port()));
    EXPECT_EQ(ticks, kTicks2024);
    EXPECT_GE(service.asked.load(), 1);
}

TEST(TimeService, NoAnswerLeavesTheTicks)
{
    netPort reserved; // a port nobody answers on
    reserved.bindAddress() = 0x7F000001;
    ASSERT_TRUE(reserved.open(u"", true, true, 0, false, false));
    uint64_t ticks = 42;
    EXPECT_FALSE(vnet::internal::queryTimeService(ticks, {u"127.0.0.1"}, reserved.port()));
    EXPECT_EQ(ticks, 42u);
}

} // namespace
