/*
 * Injects key strokes and runs a test's script from within a modal loop. The constructor posts an
 * event to a hidden Carrier, whose userEvent() sets _ran and calls the script on the thread that
 * pumps messages. Meanwhile a second thread waits for _over and posts WM_QUIT if the wait runs
 * out. The object must therefore exist before the modal run starts and be destroyed after it ends.
 */
#include "framework/extras/tests/modalScript.h"

#include "framework/win/vWidget.h"
#include "platform/user/inbound.h"
#include "platform/user/input.h"
#include "platform/sys/kernel.h"
#include "platform/user/messages.h"
#include "tests/support/waitFor.h"

namespace vtest {

using platform::inbound::Press;

void tapKey(UINT vk)
{
    platform::inbound::key(vk, Press::Down);
    platform::inbound::key(vk, Press::Up);
}

void typeKeys(const char* text)
{
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c >= 'a' && c <= 'z') {
            // Letter keys carry the code of the capital, so 'a' is sent as 0x41; digits and the
            // space equal their own character codes and need no mapping below.
            tapKey(static_cast<UINT>(c - 'a' + 'A'));
        } else if (c == '.') {
            tapKey(VK_OEM_PERIOD);
        } else if (c == ':') {
            platform::inbound::key(VK_SHIFT, Press::Down);
            tapKey(VK_OEM_1);
            platform::inbound::key(VK_SHIFT, Press::Up);
        } else {
            tapKey(static_cast<UINT>(c));
        }
    }
}

// A hidden window of the test's thread that runs the script when its event arrives.
class ModalScript::Carrier : public vwin::vWidget {
public:
    explicit Carrier(ModalScript& owner) : vwin::vWidget(u"script", vwin::widgetFlag::toolWindow, nullptr), _owner(owner) {}
    ~Carrier() override { destroy(); }
    bool userEvent(int, WPARAM, LPARAM) override
    {
        _owner._ran = true;
        _owner._script();
        return true;
    }

private:
    ModalScript& _owner;
};

ModalScript::ModalScript(std::function<void()> script) : _script(std::move(script)), _carrier(std::make_unique<Carrier>(*this))
{
    _carrier->postUserEvent(1, 0, 0);
    // Taken here because inside the lambda it would name the watchdog's own thread.
    const DWORD thread = GetCurrentThreadId();
    _watchdog = std::thread([this, thread] {
        if (waitFor([this] { return _over.load(); }))
            return;
        // A quit ends any modal run at once; the run passes it on to the thread's queue.
        PostThreadMessageW(thread, WM_QUIT, 0, 0);
    });
}

ModalScript::~ModalScript()
{
    // Set before the join, or the destructor would sit out the watchdog's full wait.
    _over = true;
    _watchdog.join();
}

} // namespace vtest
