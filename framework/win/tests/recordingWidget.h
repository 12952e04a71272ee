#pragma once

// A widget that writes what happens to it into a journal shared by the widgets of a test, and
// lets the test decide whether it takes mouse, wheel and key events; plus the message pumps the
// widget tests run.

#include "framework/win/vWidget.h"

#include <functional>
#include <string>
#include <vector>

namespace vtest {

struct MouseRecord {
    int action;
    int button;
    int x;
    int y;
    int globalX;
    int globalY;
};

class RecordingWidget : public vwin::vWidget {
public:
    // A top-level window without a frame when `parent` is null, else a child; placed at `rect`
    // (screen or parent client coordinates) and shown.
    RecordingWidget(const char* name, std::vector<std::string>& journal, vwin::vWidget* parent, RECT rect,
                    uint32_t flags = vwin::widgetFlag::visible);
    ~RecordingWidget() override;

    bool acceptMouse = false;
    bool acceptWheel = false;
    bool acceptKeys = false;
    bool allowClose = true;
    std::function<bool(int, WPARAM, LPARAM)> onUser;
    std::function<void(vwin::vMouseEvent&)> onMouse;

    std::vector<MouseRecord> mice;
    std::vector<int> wheelDeltas;
    std::vector<int> sizes; // widths seen by resizeEvent
    int paints = 0;

    void mouseEvent(vwin::vMouseEvent& e) override;
    void wheelEvent(vwin::vWheelEvent& e) override;
    void keyEvent(vwin::vKeyEvent& e) override;
    void enterEvent() override;
    void leaveEvent() override;
    void focusInEvent(HWND lost) override;
    bool closeEvent() override;
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(int w, int h) override;
    void paintEvent(vwin::vPainter& p) override;

private:
    void note(const std::string& what);
    std::string name_;
    std::vector<std::string>& journal_;
};

// Handles every message waiting for the calling thread.
void pumpWidgets();
// Pumps, waiting for the queue in between, until the condition holds; false after the deadline.
bool pumpWidgetsUntil(const std::function<bool()>& condition);

} // namespace vtest
