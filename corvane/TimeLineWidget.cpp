#include "corvane/TimeLineWidget.h"

#include "corvane/ClipList.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor kSelectedBlock(0x50, 0x50, 0xC0);
const QColor kBlock(0x50, 0x50, 0x50);
// The edges of a block: its start column lighter, its end column darker.
constexpr int kEdgeFactor = 130;

} // namespace

TimeLineWidget::TimeLineWidget(QWidget* parent) : QWidget(parent)
{
    // Moves arrive without a pressed button too; they are ignored.
    setMouseTracking(true);
}

int TimeLineWidget::columnOf(FrameCount frame, FrameCount length) const
{
    const double x = static_cast<double>(frame) * (width() - 1) / static_cast<double>(length);
    // A position beyond the scale (the invalid frame while a replay opens) ends at the edge.
    return static_cast<int>(std::trunc(std::min(x, static_cast<double>(width()))));
}

void TimeLineWidget::updateTimeLine(const ClipList& clipList, FrameCount pos, FrameCount len)
{
    this->pos = pos;
    this->len = len;
    for (int id = 1; id <= ClipList::kClips; ++id) {
        const Clip& clip = clipList.clip(id);
        blocks[static_cast<size_t>(id)] = {clip.trimIn, clip.trimOut};
    }
    selectedBlock = clipList.selected();
    drawClips();
    update();
}

void TimeLineWidget::drawClips()
{
    if (pixmap.size() != size())
        pixmap = QPixmap(size());
    if (pixmap.isNull())
        return;
    // Nothing recorded yet: the clips are drawn on a scale of one frame.
    const FrameCount scale = len == 0 ? 1 : len;
    QPainter painter(&pixmap);
    painter.fillRect(pixmap.rect(), Qt::black);
    for (int id = 1; id <= ClipList::kClips; ++id) {
        const Block& block = blocks[static_cast<size_t>(id)];
        if (block.in == 0)
            continue;
        // A clip still open reaches the current position.
        const FrameCount end = block.out != 0 ? block.out : pos;
        const int x1 = columnOf(block.in, scale);
        const int x2 = columnOf(end, scale);
        if (x2 < x1)
            continue;
        const QColor colour = id == selectedBlock ? kSelectedBlock : kBlock;
        painter.fillRect(x1, 0, x2 - x1 + 1, height(), colour);
        painter.fillRect(x1, 0, 1, height(), colour.lighter(kEdgeFactor));
        painter.fillRect(x2, 0, 1, height(), colour.darker(kEdgeFactor));
    }
}

void TimeLineWidget::setFilePlaying(bool isFilePlaying)
{
    if (this->isFilePlaying == isFilePlaying)
        return;
    this->isFilePlaying = isFilePlaying;
    repaint();
}

void TimeLineWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
    // The position bar belongs to replay only, not to the live picture or a recording.
    if (len == 0 || pos == 0 || !isFilePlaying)
        return;
    const int x = columnOf(pos, len);
    painter.fillRect(x - 1, 0, 3, height(), Qt::red);
}

void TimeLineWidget::resizeEvent(QResizeEvent* event)
{
    // The clips last given are drawn again at the new size at once: a paused replay brings no
    // update, and the window's rows may resize the bar at any time.
    pixmap = QPixmap(size());
    drawClips();
    QWidget::resizeEvent(event);
}

bool TimeLineWidget::frameAt(int x, FrameCount& frame) const
{
    // Nothing to seek in before a picture was recorded; below 2 pixels there is no scale.
    if (len == 0 || width() < 2)
        return false;
    // A drag may leave the widget: it holds at the ends.
    const int column = std::clamp(x, 0, width() - 1);
    frame = static_cast<FrameCount>(static_cast<double>(len) * column / (width() - 1));
    return true;
}

void TimeLineWidget::mousePressEvent(QMouseEvent* event)
{
    FrameCount frame = 0;
    if (event->button() != Qt::LeftButton || !frameAt(event->pos().x(), frame))
        return QWidget::mousePressEvent(event);
    emit signalGoTo(frame);
    event->accept();
}

void TimeLineWidget::mouseMoveEvent(QMouseEvent* event)
{
    FrameCount frame = 0;
    if (!(event->buttons() & Qt::LeftButton) || !frameAt(event->pos().x(), frame))
        return QWidget::mouseMoveEvent(event);
    emit signalGoTo(frame);
    event->accept();
}

void TimeLineWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    FrameCount frame = 0;
    if (event->button() != Qt::LeftButton || !frameAt(event->pos().x(), frame))
        return QWidget::mouseDoubleClickEvent(event);
    emit signalSelectOnPos(frame);
    event->accept();
}
