#pragma once

// The expert link of a cutter on loopback: a main window that hands the link its posts, the
// element list on it, the session log in the test's working directory, a catcher of the mirror's
// datagrams on a loopback broadcast port, and a stand-in for the recording control that writes
// down what the link asks of it.

#include "brisco/cutterLog.h"
#include "brisco/cutterSettings.h"
#include "brisco/elem_button.h"
#include "brisco/elem_combo.h"
#include "brisco/expertLink.h"
#include "brisco/expertLinkOwner.h"
#include "framework/core/netPort.h"
#include "framework/core/vObject.h"
#include "framework/extras/tests/widgetInput.h"
#include "tests/support/loopbackPeer.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace btest {

// What the link asked of the cutter, one line a call.
class RecordingOwner : public expertLinkOwner {
public:
    void recordingStarted() override { calls.push_back("recordingStarted"); }
    void recordingStopped() override { calls.push_back("recordingStopped"); }
    void pointTaken(int element, bool in, int64_t frame) override
    {
        calls.push_back("pointTaken " + std::to_string(element) + (in ? " in " : " out ") + std::to_string(frame));
    }
    void participantChanged() override { calls.push_back("participantChanged"); }
    uint64_t playedFrame() override { return played; }
    void libraryCall(const vcore::str& text) override
    {
        vcore::str copy(text);
        library.push_back(copy.getStr());
    }
    void showConnection(const vcore::str& text) override
    {
        vcore::str copy(text);
        connection.push_back(copy.getStr());
    }

    uint64_t played = 0;
    std::vector<std::string> calls;
    std::vector<std::string> library;
    std::vector<std::string> connection;
};

// Every datagram that reaches the mirror's port, each as it came.
class DatagramCatcher : public vcore::vObject {
public:
    DatagramCatcher()
    {
        port_.broadcastAddress() = 0x7FFFFFFF;
        port_.connect(u"onData", this, this, &DatagramCatcher::data);
        port_.open(u"", true, true, 0, false, false);
    }
    ~DatagramCatcher() override
    {
        closeSlots();
        port_.close();
    }
    uint16_t port() { return static_cast<uint16_t>(port_.port()); }
    std::vector<std::string> datagrams()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return datagrams_;
    }
    bool waitCount(size_t n)
    {
        return vtest::waitFor([&] { return datagrams().size() >= n; });
    }

private:
    void data(vcore::ioport* p)
    {
        const uint64_t n = p->remain();
        std::string bytes(static_cast<size_t>(n), '\0');
        uint32_t done = 0;
        p->read(bytes.data(), static_cast<uint32_t>(n), &done);
        bytes.resize(done);
        std::lock_guard<std::mutex> guard(lock_);
        datagrams_.push_back(bytes);
    }

    vnet::netPort port_;
    std::mutex lock_;
    std::vector<std::string> datagrams_;
};

class LinkWindow : public vwin::vWidget {
public:
    LinkWindow() : vWidget(nullptr, nullptr, vwin::widgetFlag::visible) {}
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override
    {
        return link && link->userEvent(n, wParam, lParam);
    }
    expertLink* link = nullptr;
};

struct LinkTest : testing::Test {
    LinkTest()
    {
        settings.zavPort = 0;
        settings.zavUdp = mirror.port();
        settings.zavUdpAddr = u"127.255.255.255";
        SetWindowPos(window.winId(), nullptr, 0, 0, 900, 300, SWP_NOZORDER);
    }
    ~LinkTest() override { link.reset(); }

    void start()
    {
        log = std::make_unique<cutterLog>(settings.logging);
        log->open();
        list = std::make_unique<elem_combo>(&window, vwin::vFont(u"Arial", 13, 75, 0, 0, 0), elem_button::kBase);
        list->setGeometry(0, 240, 801, 58);
        list->createButtons(20);
        list->placeButtons(0, 0, 256, 232);
        link = std::make_unique<expertLink>(settings, *log, *list, owner);
        window.link = link.get();
        link->open(window.winId());
    }

    uint16_t port() { return static_cast<uint16_t>(link->expertPort().port()); }
    // An expert station from its own loopback address, once the link has taken it in.
    vtest::LoopbackPeer expert(const std::string& from)
    {
        const size_t before = link->expertCount();
        vtest::LoopbackPeer peer = vtest::LoopbackPeer::tcpClient(from, port());
        EXPECT_TRUE(vtest::pumpUntil([&] { return link->expertCount() == before + 1; }));
        return peer;
    }
    // Waits until the link has handed the DV library `n` messages in all.
    bool dispatched(size_t n)
    {
        return vtest::pumpUntil([&] { return owner.library.size() >= n; });
    }
    elem_button& button(int n) { return *list->item(n); }
    static std::string logText() { return vtest::readFile("Brisco.log"); }
    // The log's lines without their time stamps ("%6s - %s").
    static std::vector<std::string> logEvents()
    {
        std::vector<std::string> out;
        const std::string text = logText();
        size_t start = 0;
        for (size_t end = text.find("\r\n"); end != std::string::npos; start = end + 2, end = text.find("\r\n", start)) {
            const std::string line = text.substr(start, end - start);
            if (line.size() > 13 && line[2] == ':' && line[8] == '.')
                out.push_back(line.substr(13));
        }
        return out;
    }

    cutterSettings settings;
    DatagramCatcher mirror;
    LinkWindow window;
    RecordingOwner owner;
    std::unique_ptr<cutterLog> log;
    std::unique_ptr<elem_combo> list;
    std::unique_ptr<expertLink> link;
};

} // namespace btest
