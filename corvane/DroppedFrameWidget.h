#pragma once

// The small field of the main window that shows whether the RTSP stream is connected and how
// many pictures the stream machinery reported as dropped since the connection or since the
// operator last clicked it: red while not connected; green, dark cyan (1 to 9) or blue (10 and
// more) while connected; the count in white unless it is 0.

#include <QWidget>

class QMouseEvent;
class QPaintEvent;

class DroppedFrameWidget : public QWidget {
    Q_OBJECT

public:
    explicit DroppedFrameWidget(QWidget* parent = nullptr);

    bool isStreamConnected() const { return streamConnected; }
    int dropped() const { return droppedFrames; }
    // The fill of the field in the present state.
    QColor colour() const;

public slots:
    void onConnected();
    void onDisconnected();
    void onDroppedFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool streamConnected = false;
    int droppedFrames = 0;
};
