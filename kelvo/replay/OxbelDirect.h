#pragma once

#include "framework/core/lib.h"
#include "framework/core/str.h"
#include "framework/win/vWidget.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/replay/replayMessages.h"
#include "replay/plugin/replayInterface.h"

#include <cstdint>
#include <optional>

// The replay object that records and replays the performance inside the client's own process,
// through one replay plug-in loaded at run time. Its window ("ReplayCore") is re-parented into
// the layout's window; the plug-in draws the video into a window of its own inside it, and the
// short texts for the panel stand in coloured bands below the video. Every 500 ms it tells the
// tree the replay position as `info` "video_time".
//
// It follows the cutter's messages ("XR" record, "XS" stop, "XN" frame rate, "XI" and "XO"
// element points), the controller's status fan-out and the video commands of buttons and of the
// controller, and never consumes a command: the objects after it see the same ones.
//
// The plug-in, once loaded, stays loaded for the life of the process: its threads and its window
// may outlive this object. _cleanup@0 is called only by a restart or a resynchronisation.
//
// Layout attributes: "uix", "uiy", "uiwidth", "uiheight" (pixels of the layout's window; a height
// of 0 or less counts as 1), "uishow", "control" (the user's mouse control of the replay), all read
// at every update; "param" ("RTSP", "HD", "DV" in any case, anything else) at "builded";
// "messages" (whether the bands are fed).
//
// Files: OxbelDirect.cpp (life, updates, commands), OxbelDirect_plugin.cpp (loading and the calls
// into the plug-in), OxbelDirect_paint.cpp (the layout of the window, painting, the time display).
// Main thread only.
class OxbelDirect : public uiObject, public vwin::vWidget {
public:
    // Elements 1 to 20 have an in and an out point.
    static constexpr int elements = 20;

    OxbelDirect(uiObject* parent, const char16_t* attributes);
    // Destroys the window, and with it the plug-in's; the plug-in stays loaded.
    ~OxbelDirect() override;

    using uiObject::update;
    using vwin::vWidget::update;

    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    // Every update applies the window's attributes; "builded" also chooses and starts the plug-in
    // and the time display.
    void update(const uiUpdate& u) override;
    // Stops recording and replay and takes the window out of the layout's, so that the plug-in's
    // window outlives the layout.
    void close() override;
    const char16_t* className() const override { return u"OxbelDirect"; }
    bool isA(const char16_t* name) const override;

    void paintEvent(vwin::vPainter& painter) override;
    void resizeEvent(int w, int h) override;
    // Timer 1: the time display.
    void timerEvent(char id) override;

    // Loads the plug-in of that file name ("Hexley.dll" is "Hexley.so" beside the program),
    // finds its entry points and starts it in this window. True when it started; a library
    // without _startup@4 counts as started. A plug-in loaded before is freed first.
    virtual bool loadPlugin(const char16_t* fileName);

    // What the object holds, for its displays and its tests.
    const replayMessages& messages() const { return _messages; }
    const vcore::str& recordPath() const { return _recordPath; }
    const vcore::str& playPath() const { return _playPath; }
    bool recording() const { return _recordingStart.has_value(); }
    bool replayActive() const { return _replayActive; }
    double speed() const { return _speed; }
    double frameRate() const { return _frameRate; }
    // Seconds: 0 the time zero of the display, 1 to 20 the in points, 21 to 40 the out points.
    double mark(int i) const { return i >= 0 && i <= 2 * elements ? _marks[i] : 0.0; }

private:
    // The entry points the client uses (all of the interface but _seek@8); null when the plug-in
    // lacks one. _zoom@8, _midposition@16 and _getlength@4 are looked up and never called.
    struct Entries {
        replay::startupFunction startup = nullptr;
        replay::cleanupFunction cleanup = nullptr;
        replay::recordFunction record = nullptr;
        replay::playFunction play = nullptr;
        replay::stopFunction stop = nullptr;
        replay::stopRecordFunction stopRecord = nullptr;
        replay::speedFunction speed = nullptr;
        replay::stepFunction step = nullptr;
        replay::resizeFunction resize = nullptr;
        replay::zoomFunction zoom = nullptr;
        replay::midpositionFunction midposition = nullptr;
        replay::getpositionFunction getposition = nullptr;
        replay::getlengthFunction getlength = nullptr;
        replay::setposFunction setpos = nullptr;
        replay::setcontrolFunction setcontrol = nullptr;
        replay::setFPSFunction setFPS = nullptr;
        replay::resyncFunction resync = nullptr;
    };

    // OxbelDirect.cpp
    void applyAttributes();
    void start();
    bool message(uiCmd& cmd);
    bool info(uiCmd& cmd);
    bool video(uiCmd& cmd);
    // In (or out) point n from a frame number at the frame rate in force.
    void storePoint(uiCmd& cmd, bool out);
    bool messagesOn() const { return attrInt(u"messages") != 0; }
    void addMessage(const char16_t* text);
    void removeMessage(const char16_t* text);
    // Gives a command without arguments to the root's command operation.
    void giveRoot(const char16_t* name);

    // OxbelDirect_plugin.cpp
    bool choosePlugin();
    void freePlugin();
    void startRecording();
    void stopRecording();
    void stopAll();
    void playElement(int n);
    bool playRange(double from, double to);
    void togglePause();
    void restart();
    void resynchronise();
    // The position from _getposition@4; 0 without it.
    double position();

    // OxbelDirect_paint.cpp
    void layout();
    void fillBesideVideo(vwin::vPainter& painter, int videoHeight);
    void showTime();

    // The last "uishow" and the geometry last given to the window.
    bool _visible = false;
    bool _placed = false;
    int _winX = 0;
    int _winY = 0;
    int _winWidth = 0;
    int _winHeight = 0;
    double _frameRate = 30.0;
    // Only overwritten, never cleared: a participant change keeps them.
    double _marks[2 * elements + 1] = {};
    vcore::lib _library;
    Entries _entries;
    double _speed = 1.0;
    // Seconds of the last finished recording.
    double _recordedLength = 0.0;
    bool _replayActive = false;
    // The clock's milliseconds when the running recording began; empty while none runs.
    std::optional<uint64_t> _recordingStart;
    vcore::str _recordPath{u"test.mpeg"};
    vcore::str _playPath{u"test.mpeg"};
    // The range of the last replay that started.
    double _rangeFrom = 0.0;
    double _rangeTo = 0.0;
    replayMessages _messages;
};
