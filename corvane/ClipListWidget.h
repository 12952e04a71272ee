#pragma once

// The clip list display: a column of 16 rows, one per clip 1 to 16 (clips 17 to 20 show only on
// the time line). Clicking a row marks it and reports its clip number.

#include <QWidget>

#include <vector>

class ClipList;
class ClipListItem;
struct Clip;

class ClipListWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRows = 16;

    explicit ClipListWidget(QWidget* parent = nullptr);

    // Row 1 to 16; null for any other number. Owned by this widget.
    ClipListItem* row(int id) const;

signals:
    void selected(int id);

public slots:
    // Marks exactly the row of that number; 0 (or any number without a row) marks none.
    void setSelected(int id);
    void updateFromClip(int id, const Clip& clip);
    void updateFromClipList(const ClipList& clipList);

private:
    // Children of this widget, rows 1 to 16 in order.
    std::vector<ClipListItem*> rows;
};
