/*
 * Builds one row out of labels and colours it by exchanging its style sheet. showClip and
 * setSelected record the review mark and the selection, then call restyle, which picks one of four
 * sheets from the two flags. A left press only emits the clip number; the row is not marked until
 * setSelected is called with it. Most label fonts are set again on each resize, from the
 * application's font.
 */
#include "corvane/ClipListItem.h"

#include "corvane/Clip.h"

#include <QApplication>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kLabelStyle = " QLabel{\n\t border-left-width: 1px;\t\n }";

QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // An explicit minimum replaces the one Qt derives from the text, so a long name cannot force
    // the row wider.
    label->setMinimumSize(1, 1);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

ClipListItem::ClipListItem(QWidget* parent, int id) : QWidget(parent), id(id)
{
    setupUi();
    label_ID->setText(QString("%1").arg(id));
    label_NAME->clear();
    label_IN->clear();
    label_OUT->clear();
    // Has to follow setupUi, which creates the review label that restyle uses.
    restyle();
}

void ClipListItem::setupUi()
{
    setObjectName("ClipListItem");
    resize(400, 43);
    setMinimumSize(200, 20);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A plain widget paints the background of its style sheet only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("color: white;\nbackground-color: #404040;\n");

    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    QFont shellFont;
    shellFont.setFamily("MS Shell Dlg 2");

    label_ID = makeLabel(this, "label_ID");
    label_ID->setFont(shellFont);
    label_ID->setMargin(0);
    // The stretches 12, 70 and 26 add up to 108, so in a row 400 pixels wide the number gets about
    // 44.
    horizontalLayout->addWidget(label_ID, 12);

    auto* hl_name = new QHBoxLayout();
    hl_name->setObjectName("hl_name");
    hl_name->setSpacing(0);
    label_NAME = makeLabel(this, "label_NAME");
    label_NAME->setFont(shellFont);
    label_NAME->setStyleSheet(kLabelStyle);
    label_NAME->setProperty("checkable", true);
    hl_name->addWidget(label_NAME, 10);
    label_REVIEW = makeLabel(this, "label_REVIEW");
    label_REVIEW->setStyleSheet(
        "QLabel:enabled { color: white; background-color: #DD0000; }\n"
        "QLabel:disabled { color: black; background-color: #C0C0C0; }");
    hl_name->addWidget(label_REVIEW, 2);
    horizontalLayout->addLayout(hl_name, 70);

    auto* vl_TrimPoints = new QVBoxLayout();
    vl_TrimPoints->setObjectName("vl_TrimPoints");
    vl_TrimPoints->setSpacing(0);
    // Loops over the addresses of the two members, so that the labels created here are stored in
    // label_IN and label_OUT themselves.
    for (QLabel** label : {&label_IN, &label_OUT}) {
        *label = makeLabel(this, label == &label_IN ? "label_IN" : "label_OUT");
        (*label)->setStyleSheet(kLabelStyle);
        (*label)->setMargin(2);
        (*label)->setIndent(0);
        vl_TrimPoints->addWidget(*label, 1);
    }
    horizontalLayout->addLayout(vl_TrimPoints, 26);
}

void ClipListItem::setSelected(int id)
{
    // The parameter hides the member of the same name; this->id is the row's own number.
    const bool selectedNow = id == this->id;
    // ClipListWidget calls this on each of its rows for one click. Leaving early means that only
    // the row losing the mark and the row gaining it are styled again.
    if (selectedNow == rowSelected)
        return;
    rowSelected = selectedNow;
    restyle();
}

void ClipListItem::showClip(const Clip& clip)
{
    label_NAME->setText(clip.elementName);
    label_IN->setText(frameToTime(clip.trimIn));
    label_OUT->setText(frameToTime(clip.trimOut));
    rowUnderReview = clip.underReview;
    restyle();
}

void ClipListItem::restyle()
{
    // Qt keeps the rules of the first style sheet of a row never polished yet and ignores the
    // sheets that follow; polished, every change of sheet takes effect.
    ensurePolished();
    // A hidden label takes no room in a layout, so the name has the full width of hl_name. The
    // review mark shows in the colour of the row instead.
    label_REVIEW->hide();
    // The sheets have no selector, so Qt applies them to the row and to its child labels as well.
    const char* sheet = nullptr;
    if (rowUnderReview) {
        sheet = rowSelected ? "color: white; background-color: #F00000; border-style: outset; "
                              "border-width: 0px; "
                            : "color: white; background-color: #800000; border-style: outset; "
                              "border-width: 0px; ";
    } else {
        sheet = rowSelected ? "color: white; background-color: #5050F0; border-style: outset; "
                              "border-width: 0px; border-color: #505050; "
                            : "color: white; background-color: #404040; border-style: outset; "
                              "border-width: 0px; border-color: #444444; ";
    }
    // Replaces the whole sheet, including the one from setupUi, so each of the four must carry
    // both text and background colour.
    setStyleSheet(sheet);
}

void ClipListItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit selected(id);
    // The base class ignores the press, which lets Qt offer it to the parent widget after the
    // signal has gone out.
    QWidget::mousePressEvent(event);
}

void ClipListItem::resizeEvent(QResizeEvent* event)
{
    // The main window sizes the application's font by its height; the rows follow it.
    const QFont font = QApplication::font();
    label_ID->setFont(font);
    label_REVIEW->setFont(font);
    QFont small = font;
    // 70 percent in whole pixels: 15 gives 1050 / 100 = 10. The lower bound of 1 keeps a tiny font
    // from reaching 0, which setPixelSize refuses.
    small.setPixelSize(std::max(1, QFontInfo(font).pixelSize() * 70 / 100));
    label_IN->setFont(small);
    label_OUT->setFont(small);
    QWidget::resizeEvent(event);
}
