#include "framework/core/netPort.h"
#include "framework/core/tests/portRecorder.h"
#include "framework/core/tests/vethLink.h"
#include "tests/support/waitFor.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using vnet::netPort;
using vtest::MacAddress;
using vtest::PortRecorder;
using vtest::VethLink;

constexpr uint32_t kNear = 0x0A4D0001;      // 10.77.0.1, the raw port's interface
constexpr uint32_t kFar = 0x0A4D0002;       // 10.77.0.2, the other end of the link
constexpr uint32_t kElsewhere = 0x0A4D0063; // 10.77.0.99, another machine of the link
constexpr MacAddress kElsewhereMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x63};
constexpr uint32_t kRawType = 3;

// A raw port (protocol 0) on the interface that holds `address`.
struct RawPortOn {
    explicit RawPortOn(const char16_t* address) : port(address, 0, netPort::connClient, kRawType, 0) {}
    netPort port;
};

// Drops the right to receive raw packets from the calling thread only.
bool dropRawRight()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_TO_INDEX(CAP_NET_RAW)].effective &= ~CAP_TO_MASK(CAP_NET_RAW);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// The link of a network of the test's own; skipped where that cannot be made (not root).
class RawPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!link.failure().empty())
            GTEST_SKIP() << "a link of the test's own needs root: " << link.failure();
    }

    // Sends a packet for another machine of the link, then one for the raw port's interface, and
    // waits for the second: whether the first had reached `seen` by then (one link keeps order).
    bool otherMachinesPacketArrives(PortRecorder& seen, const std::string& tag)
    {
        const std::string other = "for another machine " + tag;
        const std::string ours = "for this machine " + tag;
        EXPECT_TRUE(link.sendFromFar(kElsewhereMac, kElsewhere, other));
        EXPECT_TRUE(link.sendFromFar(link.nearMac(), kNear, ours));
        EXPECT_TRUE(vtest::waitFor([&] { return seen.bytes().find(ours) != std::string::npos; })) << tag;
        return seen.bytes().find(other) != std::string::npos;
    }

    VethLink link{kNear, kFar};
};

TEST_F(RawPort, ReceivesPacketsForOtherMachinesOnlyWhileSniffing)
{
    PortRecorder seen;
    RawPortOn raw(u"10.77.0.1");
    seen.watch(raw.port);
    ASSERT_TRUE(raw.port.open());
    EXPECT_TRUE(seen.waitCount("S:onOpen", 1));

    EXPECT_FALSE(otherMachinesPacketArrives(seen, "before"));
    EXPECT_TRUE(raw.port.sniff(true));
    EXPECT_TRUE(raw.port.sniff(true)); // already on: nothing to switch
    EXPECT_TRUE(otherMachinesPacketArrives(seen, "while sniffing"));
    EXPECT_TRUE(raw.port.sniff(false));
    EXPECT_FALSE(otherMachinesPacketArrives(seen, "after"));

    // Each packet is one datagram, its IPv4 header included; its source is the sender.
    const std::string bytes = seen.bytes();
    const size_t payload = bytes.find("for this machine before");
    ASSERT_NE(payload, std::string::npos);
    ASSERT_GE(payload, 28u);
    const std::string header = bytes.substr(payload - 28, 20);
    EXPECT_EQ(static_cast<uint8_t>(header[0]), 0x45);
    EXPECT_EQ(header.substr(12, 8), std::string("\x0a\x4d\x00\x02\x0a\x4d\x00\x01", 8));
    EXPECT_EQ(raw.port.oppIP(), kFar);
    uint32_t done = 7;
    EXPECT_FALSE(raw.port.write("x", 1, &done)); // a raw port only listens
    EXPECT_EQ(done, 0u);
}

TEST_F(RawPort, WithoutTheRightSniffAnswersFalseAndNothingChanges)
{
    PortRecorder seen;
    RawPortOn raw(u"10.77.0.1");
    seen.watch(raw.port);
    ASSERT_TRUE(raw.port.open());

    bool dropped = false;
    bool sniffed = true;
    bool secondOpened = true;
    std::thread unprivileged([&] {
        dropped = dropRawRight();
        sniffed = raw.port.sniff(true);
        RawPortOn second(u"10.77.0.1");
        secondOpened = second.port.open();
    });
    unprivileged.join();
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(sniffed);
    EXPECT_FALSE(secondOpened);
    EXPECT_FALSE(otherMachinesPacketArrives(seen, "after the refusal"));
}

TEST_F(RawPort, OnTheLoopbackEveryPacketComesOnce)
{
    PortRecorder seen;
    RawPortOn raw(u"127.0.0.1");
    seen.watch(raw.port);
    ASSERT_TRUE(raw.port.open());
    PortRecorder received;
    netPort receiver;
    received.watch(receiver);
    ASSERT_TRUE(receiver.open(u"", true, true, 0, false, false));
    netPort sender;
    ASSERT_TRUE(sender.open(u"127.0.0.1", true, false, static_cast<int>(receiver.port()), false, false));

    const std::string marker = "one packet on the loopback";
    ASSERT_TRUE(sender.write(marker.data(), static_cast<uint32_t>(marker.size()), nullptr));
    ASSERT_TRUE(received.waitCount("S:onData", 1));
    ASSERT_TRUE(vtest::waitFor([&] { return seen.bytes().find(marker) != std::string::npos; }));
    // A second datagram behind it: once it is seen, the first can no longer come twice.
    const std::string after = "the packet after it";
    ASSERT_TRUE(sender.write(after.data(), static_cast<uint32_t>(after.size()), nullptr));
    ASSERT_TRUE(vtest::waitFor([&] { return seen.bytes().find(after) != std::string::npos; }));
    const std::string bytes = seen.bytes();
    EXPECT_EQ(bytes.find(marker, bytes.find(marker) + 1), std::string::npos);
    EXPECT_EQ(raw.port.oppIP(), 0x7F000001u);
    EXPECT_TRUE(raw.port.udpLoopback());
}

TEST(RawPortSniff, AnswersFalseOnEveryOtherPort)
{
    netPort datagram;
    ASSERT_TRUE(datagram.open(u"127.0.0.1", true, false, 0, false, false));
    netPort listening;
    listening.bindAddress() = 0x7F000001;
    ASSERT_TRUE(listening.open(u"", false, true, 0, false, false));
    netPort stream;
    ASSERT_TRUE(stream.open(u"127.0.0.1", false, false, static_cast<int>(listening.port()), false, false));
    RawPortOn unopened(u"127.0.0.1");
    struct Row {
        const char* name;
        netPort& port;
    } rows[] = {
        {"datagram port", datagram},
        {"listening stream port", listening},
        {"stream client", stream},
        {"raw port never opened", unopened.port},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.port.sniff(true));
        EXPECT_FALSE(row.port.sniff(false));
    }
}

} // namespace
