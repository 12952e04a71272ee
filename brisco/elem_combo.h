#pragma once

#include "fenrow/dv/dvReplay.h"
#include "framework/core/semaphore.h"
#include "framework/core/str.h"
#include "framework/win/vFont.h"
#include "framework/win/vPixmap.h"
#include "framework/win/vWidget.h"

#include <cstdint>
#include <vector>

class elem_button;

namespace vwin {
class vMouseEvent;
class vPainter;
} // namespace vwin

// The elements of the current performance: the column of element buttons, each with its in and
// out point, name and review mark, and the time line strip under the picture, which shows the
// recording's length, every element on it and the play position.
//
// Signals: "onElement" (element number) when a button is chosen; "onPoint" (frame low and high
// 32 bits, flags: 8 a double click, else the Shift 4, Ctrl 8 and Alt 0x80 held at a press) when
// the strip is pressed; "changeIn" and "changeOut" (element number, frame low and high 32 bits)
// for every point that an insert or a delete moved, so that the cutter sends it on.
class elem_combo : public vwin::vWidget {
public:
    // The window timer that redraws the strip.
    static constexpr char kStripTimer = 1;
    // WM_USER + this: the DV library's pump has filled the play record.
    static constexpr int kDrainEvent = 1;

    // The strip is a visible child of `parent` (borrowed), which also holds the buttons. The
    // list keeps `font` (its own when it owned it) for the strip and the buttons; `base` is the
    // colour of the strip and of the buttons (0xRRGGBB).
    elem_combo(vwin::vWidget* parent, vwin::vFont font, uint32_t base);
    elem_combo(const elem_combo&) = delete;
    elem_combo& operator=(const elem_combo&) = delete;
    ~elem_combo() override;

    // n buttons numbered 1 to n, unless there are n already.
    void createButtons(int n);
    // Stacked from (x, y), each h / n high.
    void placeButtons(int x, int y, int w, int h);
    void setFrameRate(int fps);
    // The recording's length in frames: the strip shows the elements on it from now on.
    void setLength(uint64_t frames);
    // A recording starts: points, times and selection cleared (names and review marks stay),
    // nothing shown on the strip until its length is set; element 1 is current.
    void prepareRecording();
    // A new participant: everything of every element cleared, names included; element 1 current.
    void clearAll();
    // Makes element n the current one (none for a number no button has).
    void select(int n);

    // Moves the elements from the current one on down by one (the last one's points are lost)
    // and gives the current one the points; without a current element every element but the
    // first takes its predecessor's points. True when there was a current element.
    bool insertElement(int64_t in, int64_t out);
    // Moves the elements after the current one up by one and clears the last; without a current
    // element only the last is cleared. True when there was a current element.
    bool deleteElement();

    uint64_t length();
    bool preparing();
    int frameRate() const { return _fps; }
    // The current element's number, 0 when none.
    int current();
    // The first element without an in point, 0 when none.
    int firstFree();
    int count() const { return static_cast<int>(_buttons.size()); }
    // Button n from 1 to the count (borrowed; the list owns it), else null.
    elem_button* item(int n) const;
    // The record the DV library's pump fills in place before it posts WM_USER + 1 to the list's
    // window (owned by the list; handed to the library for the list's life).
    play_info* info() { return &_info; }
    // The play state last taken from the record.
    uint64_t played();

    // What the strip shows, for the cutter's tests.
    const vcore::str& positionText() const { return _positionText; }
    const vcore::str& pointerText() const { return _pointerText; }
    uint32_t background() const { return _background; }
    uint32_t textColor() const { return _text; }

    void timerEvent(char id) override;
    void paintEvent(vwin::vPainter& painter) override;
    void resizeEvent(int w, int h) override;
    void mouseEvent(vwin::vMouseEvent& e) override;
    void leaveEvent() override;
    // WM_USER + 1 from the pump: the record's state becomes the list's.
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override;

    // "%d:%02d,%d" style times: the strip's position " %3d:%02d,%d " and the pointer's
    // " %d:%02d,%d " of a frame at `fps`.
    static vcore::str positionTextOf(uint64_t frame, int fps);
    static vcore::str pointerTextOf(uint64_t frame, int fps);

private:
    // The list's members wait this long for each other.
    static constexpr int kLockWait = 1000;

    // A point of one element that an insert or delete changed.
    struct change {
        int element;
        bool in;
        int64_t frame;
    };

    void chosen(elem_button* button);
    void deleteButtons();
    // Sets element `button`'s points, noting each one that differs.
    void changePoints(elem_button& button, int64_t in, int64_t out, std::vector<change>& changes);
    void emitChanges(const std::vector<change>& changes);
    // The strip's drawing (elem_combo_timeline.cpp).
    void drawStrip(int w, int h2);
    void drawElements(int w, int h2);
    void drawPointerBox();
    int stripWidth() const;

    vcore::semaphore _lock{1};
    play_info _info;
    vwin::vWidget* _owner;
    std::vector<elem_button*> _buttons;
    uint64_t _length = 0;
    uint64_t _played = 0;
    uint64_t _captured = 0;
    uint64_t _inFrame = 0;
    uint64_t _outFrame = 0;
    bool _looping = false;
    bool _preparing = false;
    int _fps = 25;
    vcore::str _positionText;
    vcore::str _pointerText;
    vwin::vPixmap _back;
    uint32_t _base;
    uint32_t _background;
    uint32_t _text;
    uint32_t _opaqueBackground;
    uint32_t _translucentText;
    vwin::vFont _font;
};
