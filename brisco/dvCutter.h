#pragma once

#include "brisco/cutterLog.h"
#include "brisco/cutterSettings.h"
#include "brisco/expertLink.h"
#include "brisco/expertLinkOwner.h"
#include "framework/core/str.h"
#include "framework/win/vFont.h"
#include "framework/win/vWidget.h"

#include <cstdint>
#include <memory>

class elem_combo;
class vVideo;

namespace vwin {
class vKeyEvent;
class vLabel;
class vPushButton;
} // namespace vwin

// The DV cutter's main window: the camera picture through the DV library, the recording and its
// elements, and the link to the expert station. The video operator starts a recording, marks the
// in and out point of each element while it runs, then trims, splits, copies, inserts, deletes
// and replays elements. Every point, start and stop goes out as a message and acts only when it
// comes back from the expert station (or straight back while none is connected).
//
// States: 0 live, 1 recording, 2 stopped (a recording to edit), 3 playback.
class dvCutter : public vwin::vWidget, public expertLinkOwner {
public:
    static constexpr const char16_t* kTitle = u"Brisco 1.1.45";
    static constexpr int kElements = 20;
    // The mark counter's top: twice the elements.
    static constexpr int kMaxCounter = 2 * kElements;

    // Reads "dvcutter.ini" and "Brisco.log" in the working directory, opens the expert link and
    // starts the DV library in the window.
    dvCutter();
    dvCutter(const dvCutter&) = delete;
    dvCutter& operator=(const dvCutter&) = delete;
    // Sends "XS", closes the link and the DV library, ends the log.
    ~dvCutter() override;

    // Buttons by caption ("RECORD", "PAUSE", ...), borrowed; null for one the layout lacks.
    vwin::vPushButton* button(const char16_t* caption) const;
    // The named button exists and is shown.
    bool shown(const char16_t* caption) const;
    vwin::vWidget* panel() const { return _panel; }
    vVideo* video() const { return _video; }
    elem_combo& elements() const { return *_elements; }
    vwin::vLabel* stateLabel() const { return _stateLabel; }
    vwin::vLabel* connectionLabel() const { return _connectionLabel; }
    vwin::vLabel* infoLabel() const { return _info; }
    vwin::vWidget* logo() const { return _logo; }
    expertLink& link() { return *_link; }
    const cutterSettings& settings() const { return _settings; }
    int state() const { return _state; }
    int counter() const { return _counter; }
    int copySource() const { return _copySource; }
    bool live() const { return _live; }
    bool duplicateAllowed() const { return _duplicateAllowed; }

    // The operations behind the buttons and keys.
    void startRecording();
    void stopRecording();
    void mark();
    void duplicate();
    void undo();
    void trimIn();
    void trimOut();
    void split();
    void copy();
    void insert();
    void remove();
    void pause();
    void speed(double s, const char16_t* caption);
    void goLive();
    void elementReplay(int n);
    void timePoint(int64_t frame, int flags);
    void step(int frames);
    void previousElement();
    void nextElement();
    void exitQuestion();
    void stopQuestion();
    void restartPicture();

    // What the expert link asks of the cutter.
    void recordingStarted() override;
    void recordingStopped() override;
    void pointTaken(int element, bool in, int64_t frame) override;
    void participantChanged() override;
    uint64_t playedFrame() override;
    void libraryCall(const vcore::str& text) override;
    void showConnection(const vcore::str& text) override;

    bool closeEvent() override;
    void keyEvent(vwin::vKeyEvent& e) override;
    bool winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void focusOutEvent(HWND gets) override;
    void resizeEvent(int w, int h) override;
    void moveEvent(int x, int y) override;
    void timerEvent(char id) override;
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override;

private:
    enum button_id {
        bExit, bRecord, bStart, bEnd, bDuplicate, bUndo, bStartRecording, bStopRecording, bInsert, bSplit, bCopy,
        bDelete, bTrimIn, bTrimOut, bPause, bSlowPlay, bPlay, bSlowRev, bRev, bLive, bCount
    };

    // The keyboard map; false for a key it does not have.
    bool keyPressed(UINT key, int mods);
    void createWidgets();
    void createButtons();
    void connectSignals();
    void startLibrary();
    void layout();
    void setMenu(int state);
    void markUpdate();
    void enterPlayback();
    void pausePlay();
    void resumePlay();
    // "XI" or "XO" for element n at frame f.
    void sendPoint(bool in, int n, int64_t frame);
    bool visible(button_id b) const;
    void showButton(button_id b, bool show);
    // Who sent the button's "clicked", among the buttons.
    void clicked();
    // The element list's and the video's signals.
    void onPoint(int low, int high, int flags);
    void onElement(int n);
    void changeIn(int n, int low, int high);
    void changeOut(int n, int low, int high);
    void videoClicked();
    void videoWheel(int notches);
    // A question over the window; the index of the button that answered, else below 0.
    int ask(const char16_t* text, const char16_t* b1, const char16_t* b2, const char16_t* b3, int placement);
    void say(const char16_t* text);
    void regainFocus();

    cutterSettings _settings;
    cutterLog _log;
    vwin::vFont _windowFont;
    vwin::vFont _panelFont;
    vwin::vFont _infoFont;
    vwin::vFont _connectionFont;
    vwin::vFont _stateFont;
    vwin::vWidget* _panel = nullptr;
    vwin::vPushButton* _buttons[bCount] = {};
    bool _shown[bCount] = {};
    vVideo* _video = nullptr;
    vwin::vWidget* _logo = nullptr;
    vwin::vLabel* _info = nullptr;
    vwin::vLabel* _connectionLabel = nullptr;
    vwin::vLabel* _stateLabel = nullptr;
    int _counter = 0;
    int _copySource = -1;
    bool _live = true;
    bool _recordingMode = false;
    bool _duplicateAllowed = false;
    int _state = 0;
    double _sx = 1.0;
    double _sy = 1.0;
    int _designW = 1024;
    int _designH = 768;
    elem_combo* _elements = nullptr;
    std::unique_ptr<expertLink> _link;
};
