#pragma once

// One row of the clip list display: the clip's number, the element's name and its in and out
// time, coloured by selection and review mark. A left press on the row selects its clip.

#include <QWidget>

class QLabel;
class QMouseEvent;
class QResizeEvent;
struct Clip;

class ClipListItem : public QWidget {
    Q_OBJECT

public:
    // `id` is the clip number of the row, 1 to 16, fixed for its life.
    ClipListItem(QWidget* parent, int id);

    int clipId() const { return id; }
    bool isRowSelected() const { return rowSelected; }
    bool isRowUnderReview() const { return rowUnderReview; }

    void showClip(const Clip& clip);

public slots:
    // Marks the row when `id` is its number, unmarks it otherwise.
    void setSelected(int id);

signals:
    void selected(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupUi();
    void restyle();

    const int id;
    bool rowSelected = false;
    bool rowUnderReview = false;
    // Children of the row.
    QLabel* label_ID = nullptr;
    QLabel* label_NAME = nullptr;
    QLabel* label_REVIEW = nullptr;
    QLabel* label_IN = nullptr;
    QLabel* label_OUT = nullptr;
};
