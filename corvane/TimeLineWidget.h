#pragma once

// The bar across the cutter's window: every clip as a block on a scale from the start of the
// recording to its last picture, and during replay a red bar at the position. A left press or a
// drag seeks; a double click selects the clip at that position.
//
// The clips are drawn once into a pixmap per updateTimeLine, and again at the new size on a
// resize; painting copies the pixmap and adds the position bar.

#include "corvane/FrameCount.h"

#include <QPixmap>
#include <QWidget>

#include <array>

class ClipList;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

class TimeLineWidget : public QWidget {
    Q_OBJECT

public:
    explicit TimeLineWidget(QWidget* parent = nullptr);

    FrameCount position() const { return pos; }
    // The length last given; 0 until a recording has a picture.
    FrameCount length() const { return len; }
    bool filePlaying() const { return isFilePlaying; }

public slots:
    void updateTimeLine(const ClipList& clipList, FrameCount pos, FrameCount len);
    void setFilePlaying(bool isFilePlaying);

signals:
    void signalGoTo(FrameCount pos);
    void signalSelectOnPos(FrameCount pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The frame under horizontal position `x`; empty while nothing is recorded or the widget is
    // too narrow for a scale.
    bool frameAt(int x, FrameCount& frame) const;
    // The column of `frame` on a scale of `length` frames, held within the widget.
    int columnOf(FrameCount frame, FrameCount length) const;

    // Draws the clips last given into the pixmap at the widget's size.
    void drawClips();

    struct Block {
        FrameCount in = 0;
        FrameCount out = 0;
    };

    QPixmap pixmap;
    // The points of clips 1 to 20 (0 unused) and the selected clip, as last given.
    std::array<Block, 21> blocks;
    int selectedBlock = 0;
    FrameCount pos = 0;
    FrameCount len = 0;
    bool isFilePlaying = false;
};
