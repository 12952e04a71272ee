/*
 * Checks GetComputerNameW against the system's host name, then checks how it reports size: the
 * length without the terminator on success, the room including it on failure.
 */
#include "platform/sys/computerName.h"

#include "platform/sys/errors.h"
#include "platform/sys/osText.h"

#include <gtest/gtest.h>

#include <string>

#include <limits.h>
#include <unistd.h>

TEST(ComputerName, IsTheHostNameUpToItsFirstDot)
{
    // The spare zeroed byte keeps the name terminated even if gethostname fills the length it is
    // given.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    std::string expected(host);
    // Without a dot, find gives npos and the whole name is kept.
    expected = expected.substr(0, expected.find('.'));

    char16_t name[256];
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    EXPECT_EQ(platform::toOsText(name), expected);
    EXPECT_EQ(size, platform::fromOsText(expected).size());
}

TEST(ComputerName, TooSmallABufferAsksForTheRoomNeeded)
{
    char16_t name[256];
    DWORD size = 256;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    const DWORD length = size;

    char16_t small[256];
    size = length; // no room for the terminator
    SetLastError(0);
    EXPECT_FALSE(GetComputerNameW(small, &size));
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(size, length + 1);

    size = length + 1;
    ASSERT_TRUE(GetComputerNameW(small, &size));
    EXPECT_EQ(size, length);
    EXPECT_EQ(std::u16string(small), std::u16string(name));
}
