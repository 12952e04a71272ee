#pragma once

// The Qt window that shows a display's pixels over its whole screen while a display context is
// open on it: above every window, without frame, focus or input. Lives on the backend thread.

#include "platform/internal/surface.h"

#include <QRasterWindow>

#include <cstdint>
#include <memory>

class QScreen;

namespace platform::backend {

class DisplayWindow : public QRasterWindow {
public:
    DisplayWindow(QScreen* screen, std::shared_ptr<internal::Surface> pixels);

protected:
    void paintEvent(QPaintEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    std::shared_ptr<internal::Surface> pixels_;
    uint64_t shown_ = 0;
};

} // namespace platform::backend
