/*
 * Each picture is scaled on arrival and kept as the pixmap that later paints draw; clicks only
 * leave as signals and change nothing here.
 */
#include "corvane/RtspWidget.h"

#include <QMouseEvent>
#include <QPainter>

RtspWidget::RtspWidget(QWidget* parent) : QWidget(parent)
{
    // Every paint covers the whole widget: no background to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RtspWidget::OnFrame(QImage img)
{
    // A 1920x1080 picture in an 800x600 widget becomes 800x450, which paintEvent centres with 75
    // black rows above and below.
    pixmap = QPixmap::fromImage(img).scaled(size(), Qt::KeepAspectRatio, Qt::FastTransformation);
    update();
}

void RtspWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!pixmap.isNull())
        painter.drawPixmap((width() - pixmap.width()) / 2, (height() - pixmap.height()) / 2,
                           pixmap);
}

void RtspWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit signalPauseToggle();
    else if (event->button() == Qt::RightButton)
        emit signalLive();
}
