// The scoring client's end of the replay host link under the fuzzer, as it runs: the host object
// made as the layout reader makes it, under a root that is the client's main window, and the test
// as the replay host connected over loopback. An input is what the host sends, between line ends
// so that no part of it joins another input's lines: the link's reader cuts it into lines, the
// object acts on "pos", "key" and the rest and hands what the tree must learn to the main thread.
// An input is done once a closing line sent after it has reached the root.
#include "kelvo/app/kelvoClasses.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/uiWidget.h"
#include "kelvo/replay/OxbelCore2.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/waitFor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

// The line that closes each input; the object tells the tree of it as of any line it does not
// know.
constexpr const char* kClosing = "fuzz input done";

// The layout's root and the client's main window in one: it runs what other threads hand to the
// tree and counts the closing lines that reach it.
class Root : public uiWidget {
public:
    Root() : uiWidget(nullptr, u"") {}
    bool command(uiCmd* cmd) override
    {
        if (handedOff(cmd))
            return true;
        if (!cmd)
            return false;
        if (cmd->is(u"info") && cmd->argCount() >= 2 && cmd->arg(0).compare(u"video") == 0 &&
            cmd->arg(1).compare(u"fuzz input done") == 0)
            ++closings;
        return uiWidget::command(cmd);
    }
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override
    {
        return uiRunPosted(this, static_cast<UINT>(n), wParam, lParam);
    }
    std::atomic<uint64_t> closings{0};
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool pumpUntil(const std::function<bool()>& condition)
{
    return vtest::waitFor(condition, vtest::kDefaultDeadline, [] {
        pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        pump();
    });
}

// The client for the whole run: its main window, the host object on a port the system chose,
// and the test connected as its host. The object's threads run to the end: nothing is deleted.
struct Client {
    Client()
    {
        kelvoUseClassTable();
        uiRegisterClasses();
        root.setGeometry(100, 100, 640, 480);
        root.show();
        uiSetMainWindow(root.winId());
        uiObject* made = uiCreateObject(u"OxbelCore2", &root, u"");
        object = dynamic_cast<OxbelCore2*>(made);
        if (!object)
            fail("the registry made no host object");
        object->parseAttributes(u"port=\"0\" messages=\"1\"");
        object->update(uiUpdate(u"builded"));
        host = std::make_unique<vtest::LoopbackPeer>(vtest::LoopbackPeer::tcpClient("127.0.0.1", object->manager().linkPort()));
        if (!host->valid() || !pumpUntil([&] { return object->manager().hostConnected(); }))
            fail("the test could not connect as the host");
    }

    Root root;
    OxbelCore2* object = nullptr; // owned by the root
    std::unique_ptr<vtest::LoopbackPeer> host;
};

Client& client()
{
    static Client* c = new Client;
    return *c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Client& c = client();
    // What the client sent the host is read, so that its sends never wait for room.
    (void)c.host->receiveNow();
    const uint64_t closings = c.root.closings;
    if (!c.host->send("\n" + std::string(reinterpret_cast<const char*>(data), size) + "\n" + kClosing + "\n"))
        fail("the client let the host go");
    if (!pumpUntil([&] { return c.root.closings > closings; }))
        fail("the client did not handle an input");
    pump();
    return 0;
}
