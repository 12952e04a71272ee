#pragma once

// The client's shipped layouts as tests and benchmarks start them: on this machine's loopback
// alone, with no port of their own fixed. What the layouts draw stays as shipped.

#include <map>
#include <string>

namespace vtest {

// A layout of the program's folder ("ZAVJudgeGUI.xml", "ZAVExpertGUI.xml") with its network on
// loopback: the broker on a port of the system's choice whose datagrams go to the loopback
// broadcast address and reach no other station, the servers on 127.0.0.1, the replay host's link
// on a port of the system's choice, and fixed service ports replaced as `ports` says (old text ->
// new text). Empty when the program's folder has no such layout.
std::string loopbackLayout(const std::string& name, const std::map<std::string, std::string>& ports = {});

} // namespace vtest
