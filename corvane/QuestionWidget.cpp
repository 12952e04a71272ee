/*
 * Shows the question as a layer over its parent and runs it to an answer. The constructor builds
 * the label and buttons, takes the keyboard and shows the widget; waitForAnswer then runs a nested
 * event loop on the same thread. A click or an answering key ends in setAnswer, which stores the
 * value and quits that loop. The keyboard is given back only in the destructor.
 */
#include "corvane/QuestionWidget.h"

#include <QEventLoop>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kStyle = "QWidget {\ncolor: white;\nbackground-color: black;\n}\n\n"
                           "QPushButton{\n\tcolor: black;\n\tbackground-color: rgb( 192, 192, 200 );"
                           "\n\tborder-style: none;\n\t padding: 6px; \n}\n\n"
                           "QPushButton:pressed {  background-color: rgb( 128, 128, 255 );\n }";

// The layer lets the window show faintly behind the question.
constexpr double kLayerOpacity = 0.8;

} // namespace

QuestionWidget::QuestionWidget(QWidget* parent, const QString& question, const QString& yesText,
                               const QString& noText, const QColor& color)
    : QWidget(parent), color(color)
{
    setupUi();
    QFont font = this->font();
    // QFontInfo gives the size in pixels even for a font set in points, where QFont itself answers
    // -1. A 13-pixel font becomes 26; the lower bound of 1 is there because setPixelSize takes
    // only sizes above 0.
    font.setPixelSize(std::max(1, QFontInfo(font).pixelSize() * 2));
    button_yes->setFont(font);
    button_no->setFont(font);
    // The buttons hold their own copies by now, so only the question turns italic.
    font.setItalic(true);
    label->setFont(font);
    label->setText(question);
    button_yes->setText(yesText);
    button_no->setText(noText);
    // The parent's size is taken once, here; without a parent the 640 by 400 of setupUi stays.
    if (parent)
        setGeometry(0, 0, parent->width(), parent->height());
    grabKeyboard();
    show();
    raise();
}

QuestionWidget::~QuestionWidget()
{
    releaseKeyboard();
}

void QuestionWidget::setupUi()
{
    setObjectName("QuestionWidget");
    resize(640, 400);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    setStyleSheet(kStyle);
    // A press beside the buttons, or the wheel, must not reach the window behind.
    setAttribute(Qt::WA_NoMousePropagation);

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    label = new QLabel(this);
    label->setObjectName("label");
    label->setStyleSheet("background-color: none;\n");
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    label->setWordWrap(true);
    label->setMargin(0);
    label->setIndent(0);
    label->setText("TextLabel");
    verticalLayout->addWidget(label);

    hl_buttons = new QHBoxLayout();
    hl_buttons->setObjectName("hl_buttons");
    hl_buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    button_yes = new QPushButton(this);
    button_yes->setObjectName("button_yes");
    button_yes->setFocusPolicy(Qt::NoFocus);
    button_yes->setText("YES");
    hl_buttons->addWidget(button_yes);
    hl_buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    button_no = new QPushButton(this);
    button_no->setObjectName("button_no");
    button_no->setFocusPolicy(Qt::NoFocus);
    button_no->setText("NO");
    hl_buttons->addWidget(button_no);
    hl_buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(hl_buttons);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Connects the buttons to their on_..._clicked slots by object name, so it must come after
    // both exist and are named; a name changed on one side alone leaves that button without
    // effect.
    QMetaObject::connectSlotsByName(this);
}

int QuestionWidget::waitForAnswer()
{
    answer = -1;
    QEventLoop loop;
    waiting = &loop;
    // The loop ends with the answer; one given before it started ends it at once.
    while (answer == -1)
        loop.exec();
    // The loop ends with this call, so no pointer to it may stay behind.
    waiting = nullptr;
    return answer;
}

void QuestionWidget::setAnswer(int value)
{
    answer = value;
    // Null outside waitForAnswer; a click or key then only stores the value.
    if (waiting)
        waiting->quit();
}

void QuestionWidget::on_button_yes_clicked()
{
    setAnswer(1);
}

void QuestionWidget::on_button_no_clicked()
{
    setAnswer(0);
}

void QuestionWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Y:
    case Qt::Key_Yes:
        setAnswer(1);
        break;
    case Qt::Key_N:
    case Qt::Key_Escape:
    case Qt::Key_No:
        setAnswer(0);
        break;
    default:
        break;
    }
    // Every key stops here: none reaches the window behind.
    event->accept();
}

void QuestionWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // With an opaque colour, one fifth of the window shows through: a white pixel (255) under a
    // black layer appears as 0.2 * 255 = 51.
    painter.setOpacity(kLayerOpacity);
    painter.fillRect(rect(), color);
}
