#pragma once

#include "framework/core/cstr.h"
#include "framework/core/export.h"
#include "framework/win/vWidget.h"

#include <cstdint>

namespace vwin {

// The framework's static text: a widget without a background of its own that draws one text,
// broken at word boundaries, aligned and coloured as asked, and reports a left press as the
// named signal "clicked". No mouse input of a label reaches its parent.
class V_EXPORT vLabel : public vWidget {
public:
    // The text becomes the window text; the flag word's low four bits are the alignment (the
    // painter's text layout bits: 1 centred, 2 right, 4 centred vertically, 8 bottom). The
    // parent is borrowed, as for every widget.
    vLabel(vWidget* parent, const char16_t* text, int flags);
    vLabel(HWND parent, const char16_t* text, int flags);
    vLabel(const vLabel& other);
    vLabel& operator=(const vLabel& other);
    ~vLabel() override = default;

    // The label's own text from now on (in place of the window text).
    void setText(const char16_t* text);
    void setText(const char16_t* text, uint32_t color);
    void setTextColor(uint32_t color);
    // What the label shows and in which colour.
    vcore::str text();
    uint32_t textColor() const { return _textColor; }

    void paintEvent(vPainter& p) override;
    void mouseEvent(vMouseEvent& e) override;

private:
    void init(int flags);

    int _alignment = 0;
    uint32_t _textColor = 0;
    vcore::cstr _text;
    bool _textSet = false;
};

} // namespace vwin
