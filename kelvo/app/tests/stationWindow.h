#pragma once

// A station's main thread for the link tests: a hidden main window on the test's thread whose
// loop runs what other threads post to the tree, and a root object that records every command
// that reaches it. Tests pump the loop while they wait.

#include "kelvo/app/tests/probe.h"
#include "platform/types.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vtest {

// A command that reached the root: its name, its arguments, and the code letters of the message
// it carried (0 when none).
struct Reached {
    std::u16string name;
    std::vector<std::u16string> args;
    char code = 0;
    char subCode = 0;
};

class StationWindow : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the main thread's loop until `condition` holds (generous deadline).
    bool pumpUntil(const std::function<bool()>& condition);
    // The commands of that name that reached the root, in order.
    std::vector<Reached> reached(const char16_t* name);
    // How many commands of that name whose first arguments are `args` reached the root.
    int count(const char16_t* name, const std::vector<std::u16string>& args);
    // Pumps until that many have.
    bool waitCount(const char16_t* name, const std::vector<std::u16string>& args, int n);

    HWND window = nullptr;
    std::unique_ptr<Probe> root;

private:
    std::mutex lock_;
    std::vector<Reached> reached_;
};

} // namespace vtest
