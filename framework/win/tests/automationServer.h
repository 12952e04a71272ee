#pragma once

// An automation object of our own, registered in the process's class registry while a
// registration object lives: a caption property, an indexed item, a visibility flag, a method
// adding three numbers, one that increments its argument in place and one that throws. It
// records the arguments of its last call.

#include "platform/com/oleauto.h"

#include <atomic>
#include <string>
#include <vector>

namespace vtest {

// "{5E7A1C20-0B1D-4F2A-9C3E-6A7B8C9D0E1F}", program identifier "Station.Automation".
extern const CLSID kAutomationClass;
constexpr const char16_t* kAutomationProgId = u"Station.Automation";
constexpr const char16_t* kAutomationClassText = u"{5E7A1C20-0B1D-4F2A-9C3E-6A7B8C9D0E1F}";

struct AutomationState {
    std::u16string caption = u"Kelvo";
    bool visible = false;
    // The arguments of the last method call, first argument first.
    std::vector<VARIANT> lastArgs;
    std::atomic<int> alive{0};
};

// Registers the class (in-process and local server) and its program identifier for its
// lifetime, joining the calling thread to the multithreaded apartment first. Every object
// shares one state.
class AutomationServer {
public:
    AutomationServer();
    ~AutomationServer();
    AutomationServer(const AutomationServer&) = delete;
    AutomationServer& operator=(const AutomationServer&) = delete;

    AutomationState& state() { return state_; }
    // A new object with one reference for the caller.
    IDispatch* makeObject();

private:
    AutomationState state_;
    IUnknown* factory_ = nullptr;
    DWORD cookie_ = 0;
};

} // namespace vtest
