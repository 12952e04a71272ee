#pragma once

// Shows the stream's pictures, scaled to the widget with their aspect kept and centred on black.
// A left click asks for pause or play, a right click for the live picture.

#include <QImage>
#include <QPixmap>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;

class RtspWidget : public QWidget {
    Q_OBJECT

public:
    explicit RtspWidget(QWidget* parent = nullptr);

public slots:
    // Scales the picture once, here; painting only draws the ready pixmap.
    void OnFrame(QImage img);

signals:
    void signalPauseToggle();
    void signalLive();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap pixmap;
};
