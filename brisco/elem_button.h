#pragma once

#include "framework/core/str.h"
#include "framework/win/vWidget.h"
#include "platform/types.h"

#include <cstdint>

namespace vwin {
class vMouseEvent;
class vPainter;
} // namespace vwin

// One element of the performance in the cutter's column of element buttons: its number, name,
// in and out time, whether it is the current element, and by its colour whether the panel
// reviews it. A left press reports the button as the signal "clicked" (elem_button*).
class elem_button : public vwin::vWidget {
public:
    static constexpr uint32_t kBase = 0x4040C0;
    static constexpr uint32_t kReviewBase = 0xC04040;

    // A visible child of `parent` (borrowed) numbered `number`, its times at `fps` frames a
    // second, in shades of `base` (0xRRGGBB).
    elem_button(vwin::vWidget* parent, int number, int fps, uint32_t base);
    elem_button(const elem_button&) = delete;
    elem_button& operator=(const elem_button&) = delete;
    ~elem_button() override = default;

    void setColor(uint32_t base);
    void setFrameRate(int fps);
    // A frame below 0 unsets the point. Each setter repaints only on a change.
    void setIn(int64_t frame);
    void setOut(int64_t frame);
    void setName(const vcore::str& name);
    void setSelected(bool selected);
    // Only a change acts: the base becomes the review colour, or the plain one again.
    void setReview(bool review);
    // Points, time texts, selection and the plain base colour; with `name` the name as well.
    // The review mark itself stays.
    void clear(bool name);
    // The font of the in and out times (borrowed; the element list owns it).
    void setTimeFont(HFONT font);

    int number() const { return _number; }
    int64_t in() const { return _in; }
    int64_t out() const { return _out; }
    const vcore::str& name() const { return _name; }
    const vcore::str& inText() const { return _inText; }
    const vcore::str& outText() const { return _outText; }
    bool selected() const { return _selected; }
    bool review() const { return _review; }
    uint32_t base() const { return _base; }
    // Whether anything shown changed since the last call, which clears the mark.
    bool takeRepaint();

    void paintEvent(vwin::vPainter& painter) override;
    void mouseEvent(vwin::vMouseEvent& e) override;

    // "%d:%02d,%d": minutes, seconds and tenths of the frame at `fps`; empty below frame 0.
    static vcore::str timeText(int64_t frame, int fps);

private:
    void changed();

    vcore::str _numberText;
    vcore::str _name;
    vcore::str _inText;
    vcore::str _outText;
    int64_t _in = -1;
    int64_t _out = -1;
    bool _selected = false;
    bool _review = false;
    bool _needsRepaint = true;
    int _number;
    int _fps;
    HFONT _timeFont = nullptr;
    uint32_t _dark = 0;
    uint32_t _base = 0;
    uint32_t _light = 0;
    uint32_t _lighter = 0;
};
