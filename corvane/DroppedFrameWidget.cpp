/*
 * Slots and clicks change only the count and the connection flag, then ask for a repaint, which
 * derives fill and text from these two.
 */
#include "corvane/DroppedFrameWidget.h"

#include <QMouseEvent>
#include <QPainter>

DroppedFrameWidget::DroppedFrameWidget(QWidget* parent) : QWidget(parent) {}

QColor DroppedFrameWidget::colour() const
{
    // Tested before the count, so a lost stream with 12 drops turns from blue to red and still
    // shows its 12.
    if (!streamConnected)
        return Qt::red;
    if (droppedFrames == 0)
        return Qt::green;
    return droppedFrames < 10 ? Qt::darkCyan : Qt::blue;
}

void DroppedFrameWidget::onConnected()
{
    droppedFrames = 0;
    streamConnected = true;
    update();
}

void DroppedFrameWidget::onDisconnected()
{
    // The count stays: the operator still sees what the lost stream dropped.
    streamConnected = false;
    update();
}

void DroppedFrameWidget::onDroppedFrame()
{
    ++droppedFrames;
    // Only schedules a paint, so drops in quick succession may share one.
    update();
}

void DroppedFrameWidget::mousePressEvent(QMouseEvent* event)
{
    droppedFrames = 0;
    update();
    event->accept();
}

void DroppedFrameWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour());
    if (droppedFrames == 0)
        return;
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, QString("%1").arg(droppedFrames));
}
