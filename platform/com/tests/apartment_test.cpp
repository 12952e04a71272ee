/*
 * Checks on a fresh thread how joins to a COM apartment nest, and that currentApartment gives 0
 * outside one and the COINIT value plus one inside.
 */
#include "platform/com/apartment.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Apartment, JoinsAreCountedAndTheKindIsKept)
{
    std::thread([] {
        EXPECT_EQ(platform::currentApartment(), 0);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        // The refused call adds no join, so two CoUninitialize calls are enough to leave.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(platform::currentApartment(), COINIT_MULTITHREADED + 1);
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(platform::currentApartment(), 0);
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(platform::currentApartment(), COINIT_APARTMENTTHREADED + 1);
        CoUninitialize();
    }).join();
}

} // namespace
