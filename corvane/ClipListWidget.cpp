/*
 * Stacks a fixed number of rows and links them to the rest of the display. A click travels up from
 * a row: setSelected marks it and unmarks the others, then the widget's own selected signal
 * reports it. Clip data travels down through updateFromClip for one row or updateFromClipList for
 * all of them.
 */
#include "corvane/ClipListWidget.h"

#include "corvane/ClipList.h"
#include "corvane/ClipListItem.h"

#include <QVBoxLayout>

ClipListWidget::ClipListWidget(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName("ClipListWidget");
    resize(400, 573);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWindowTitle("Form");
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(2);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    for (int id = 1; id <= kRows; ++id) {
        auto* item = new ClipListItem(this, id);
        verticalLayout->addWidget(item);
        // The row is marked before the click is reported, so a receiver may put the mark back
        // (the window does while recording, when a click selects nothing).
        connect(item, &ClipListItem::selected, this, &ClipListWidget::setSelected);
        // Qt calls slots in the order of their connection, so this must stay below the connection
        // to setSelected.
        connect(item, &ClipListItem::selected, this, &ClipListWidget::selected);
        rows.push_back(item);
    }
}

ClipListItem* ClipListWidget::row(int id) const
{
    if (id < 1 || id > kRows)
        return nullptr;
    // Clip numbers start at 1 and the vector at 0: clip 1 is rows[0].
    return rows[static_cast<size_t>(id - 1)];
}

void ClipListWidget::setSelected(int id)
{
    // Each row compares the id with its own number, so 0 unmarks them all.
    for (ClipListItem* item : rows)
        item->setSelected(id);
}

void ClipListWidget::updateFromClip(int id, const Clip& clip)
{
    // A clip without a row here is ignored.
    if (ClipListItem* item = row(id))
        item->showClip(clip);
}

void ClipListWidget::updateFromClipList(const ClipList& clipList)
{
    for (ClipListItem* item : rows)
        item->showClip(clipList.clip(item->clipId()));
}
