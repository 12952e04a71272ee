#pragma once

#include "framework/core/export.h"
#include "framework/win/vPixmap.h"
#include "framework/win/vPoint.h"
#include "framework/win/vWidget.h"

#include <cstdint>

namespace vwin {

class vMouseEvent;
class vPainter;
class vWheelEvent;

// A window whose content is larger than its client area, scrolled with the window's own bars,
// the wheel and by program. Subclasses draw and take the mouse in content coordinates and never
// see the scroll position; the view keeps the content size, the position and the bar policy.
class V_EXPORT vView : public vWidget {
public:
#ifdef V_FRAMEWORK_CUTTER
    // The cutter's build draws the content into a child window of its own, kept at the content's
    // place and size: it hands its paint and wheel to the view, and a left press takes the
    // keyboard focus before the view gets it.
    class V_EXPORT vContents : public vWidget {
    public:
        // A visible child of `view` (borrowed), which owns it.
        explicit vContents(vView* view);

        // The child lies at the content's origin: its points are content points already.
        void paintEvent(vPainter& painter) override;
        void wheelEvent(vWheelEvent& e) override;
        void mouseEvent(vMouseEvent& e) override;

    private:
        vView* _view;
    };

#endif
    // A flag word of 0: a tab stop for a child, a sizable framed window without a parent.
    // `parent` is borrowed, as for every widget.
    vView(vWidget* parent, uint32_t flags);
    vView(const vView&) = delete;
    vView& operator=(const vView&) = delete;
    ~vView() override;

    bool winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // Without erasing: the content paints every pixel of its own area.
    void invalidate() override;
    // Client coordinates.
    void invalidate(int x, int y, int w, int h) override;
    void paintEvent(vPainter& painter) override;
    void eraseEvent(vPainter& painter, const vRect& area) override;
    void mouseEvent(vMouseEvent& e) override;
    void wheelEvent(vWheelEvent& e) override;
    void resizeEvent(int w, int h) override;
    void scrollEvent(int bar, int position) override;

    // The window the content shows on: the contents child's, else the view's own.
    virtual HWND viewport();
    // Puts the contents child at the origin with the content's size.
    virtual void layoutContents();
    // Shows, hides and sets both bars for the content and the client size, and pulls the
    // position back where the client area would reach beyond the content.
    virtual void updateScrollBars();
    // Content coordinates.
    virtual void drawContents(vPainter& painter);
    // Content coordinates for the client point; the screen point is left as it is.
    virtual void contentsMouseEvent(vMouseEvent& e);

    // A negative height keeps the height; a negative width keeps the width, or with `adjust`
    // takes the client width. With `adjust` each enabled bar is shown and set for the new size.
    void resizeContents(int w, int h, bool adjust);
    // Scroll positions, clamped to the content.
    void scrollTo(int x, int y);

    int contentsWidth() const { return _contentRight - origin.x; }
    int contentsHeight() const { return _contentBottom - origin.y; }
    // The scroll position.
    int contentsX() const { return -origin.x; }
    int contentsY() const { return -origin.y; }

    // Bars of an axis that is not enabled never show; a fitted axis takes the client size as
    // its content size.
    void setHorizontalBarEnabled(bool on);
    void setVerticalBarEnabled(bool on);
    void setFitWidth(bool on);
    void setFitHeight(bool on);
    bool horizontalBarEnabled() const { return _horizontalBar; }
    bool verticalBarEnabled() const { return _verticalBar; }

    // The content's top-left corner in client coordinates: the negated scroll position.
    vPoint origin;
    // Recreated at the content size whenever the content is resized.
    vPixmap contentsPixmap;

protected:
    // Takes ownership of `child` (may be null), which then carries the content; a previous one
    // is deleted.
    void setContentsChild(vWidget* child);
    vWidget* contentsChild() const { return _contentsChild; }

private:
    int clientSize(int bar) const;

    int _contentRight = 0;
    int _contentBottom = 0;
    vWidget* _contentsChild = nullptr;
    bool _horizontalBar = true;
    bool _verticalBar = true;
    bool _fitWidth = false;
    bool _fitHeight = false;
};

} // namespace vwin
