#pragma once

// The hosts' side of the recording fake plug-ins "vtestreplay.so" and "vtestreplaydv.so": the
// calls they noted in the working directory, and the answers a test gives them.

#include "tests/support/tempDir.h"

#include <sstream>
#include <string>
#include <vector>

namespace vtest {

// Each call as "name(arguments)=answer", in order: "_play@20(x.mpg,1.000,2.500)=1". Reals have
// three decimals; texts stand as given, a null one as "(null)"; a window is "window", an output
// pointer "out".
inline std::vector<std::string> replayCalls()
{
    std::vector<std::string> calls;
    std::istringstream lines(readFile("vtestreplay.calls"));
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line);
    return calls;
}

// Forgets the calls noted so far.
inline void clearReplayCalls()
{
    writeFile("vtestreplay.calls", "");
}

// From now on the instance answers `value` to the call `name` ("_play@20"); "position" and
// "length" set the seconds the queries write.
inline void setReplayAnswer(const std::string& name, double value)
{
    std::string answers = readFile("vtestreplay.answers");
    answers += name + " " + std::to_string(value) + "\n";
    writeFile("vtestreplay.answers", answers);
}

} // namespace vtest
