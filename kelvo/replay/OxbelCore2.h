#pragma once

#include "framework/core/str.h"
#include "framework/win/vWidget.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/replay/VideoReplayManager.h"

#include <atomic>

// The replay object that records and replays the performance through the replay host Pellam, a
// process of its own: it starts the host once the layout is complete and a host of an earlier
// run had its half second to connect, keeps the host's window over its own area of the screen,
// turns the cutter's messages and the client's video commands into lines of the host link, and
// the host's lines into the client's information commands ("video_time", "video", "Pellam"). Its
// own window ("ReplayCore") lies under the host's and shows "NO VIDEO" with the message band
// wherever the host's window is not.
//
// It follows "XR", "XS", "XN", "XI", "XO", "XD", "QR", "YH" and "YM", the controller's status
// fan-out and the video commands, and never consumes a command: the objects after it see the
// same ones.
//
// Layout attributes: "uix", "uiy", "uiwidth", "uiheight" (pixels of the layout's window; a width
// or height of 0 or less counts as 1), "uishow", "control" (whether the host's mouse and wheel
// act on the replay), read at every update; "param" (the host's option text when it starts from
// the program's folder); "messages" (whether the message band is fed); "port" (the host link's
// port on 127.0.0.1, read at construction: 1101 when missing, 0 for one the system chooses).
//
// Files: OxbelCore2.cpp (life, updates, commands), OxbelCore2_link.cpp (the host's lines and
// state on the port's thread), OxbelCore2_paint.cpp (the window: its place on the screen and
// its painting). Main thread, but for the host's lines.
class OxbelCore2 : public uiObject, public vwin::vWidget {
public:
    // Elements 1 to 20 have an in and an out point.
    static constexpr int elements = 20;

    // Opens the host link's port at once.
    OxbelCore2(uiObject* parent, const char16_t* attributes);
    // Closes the link first: no line of the host reaches an object that is going. A host still
    // running is left alone.
    ~OxbelCore2() override;

    using uiObject::update;
    using vwin::vWidget::update;

    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    // Applies the window's attributes and the control state; "completed" starts the host in
    // the layout's window, "moved" tells it the window's place again.
    void update(const uiUpdate& u) override;
    // Stops the host's recording, ends the host and tells the tree.
    void close() override;
    const char16_t* className() const override { return u"OxbelCore2"; }
    bool isA(const char16_t* name) const override;

    void paintEvent(vwin::vPainter& painter) override;
    void resizeEvent(int w, int h) override;
    void moveEvent(int x, int y) override;
    // Starts the host once a host of an earlier run had its chance to connect.
    void timerEvent(char id) override;

    // The host link (its port, its process, its message list).
    VideoReplayManager& manager() { return _manager; }
    double frameRate() const { return _frameRate; }
    // The in and out points of element n (1 to 20) in seconds; 0 for any other n.
    double inPoint(int n) const { return n >= 1 && n <= elements ? _in[n] : 0.0; }
    double outPoint(int n) const { return n >= 1 && n <= elements ? _out[n - 1] : 0.0; }
    double timeZero() const { return _timeZero.load(); }
    int currentElement() const { return _currentElement; }
    const vcore::str& recordFile() const { return _recordFile; }

    // The manager's signals, on the thread that emitted them (OxbelCore2_link.cpp). `line` and
    // `text` are borrowed for the call.
    void onCommand(const vcore::str* line);
    void onInfo(const vcore::str* text);

private:
    // OxbelCore2.cpp
    void applyAttributes(const uiUpdate& u);
    void startHost();
    void finishStart();
    void cancelStart();
    void info(uiCmd& cmd);
    bool message(uiCmd& cmd);
    bool video(uiCmd& cmd);
    void storePoint(uiCmd& cmd, bool out);
    bool messagesOn() const { return attrInt(u"messages") != 0; }
    // The list changed: the host has it already; the own band follows.
    void messagesChanged();
    // Gives the root's command operation `info` "Pellam" with the text.
    void tellPellam(const char16_t* text);
    void giveRoot(uiCmd& cmd);

    // OxbelCore2_paint.cpp
    void sendGeometry();

    // The own window's timer that polls for the end of the wait for a host of an earlier run, and
    // whether a start waits for it.
    static constexpr char kStartTimer = 1;
    bool _startWaits = false;

    // Set at construction: the link's handlers reach the tree through it from the port's thread.
    uiObject* _root = nullptr;
    bool _uishow = false;
    int _x = 0;
    int _y = 0;
    int _width = 0;
    int _height = 0;
    double _frameRate = 30.0;
    // Written by the host's position reports, read for the time zero.
    std::atomic<double> _lastPosition{0.0};
    // The time display's zero; read on the port's thread.
    std::atomic<double> _timeZero{0.0};
    // Element n's in point at n (0 unused: the time zero is kept apart for the port's thread).
    double _in[elements + 1] = {};
    double _out[elements] = {};
    bool _control = false;
    vcore::str _recordFile{u"test.mpeg"};
    int _currentElement = 0;
    VideoReplayManager _manager;
};
