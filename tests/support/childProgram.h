#pragma once

#include <string>

namespace vtest {

// The absolute path of the test child program, built beside the test programs (child/child.cpp
// says what it does).
std::string childProgram();

} // namespace vtest
