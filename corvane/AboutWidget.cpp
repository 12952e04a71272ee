/*
 * Lays a dark panel with a bundled text over the parent and keeps the keyboard until it is closed.
 * The constructor builds the children, fills the text browser, takes the parent's size and shows
 * the panel. waitForClose then runs a nested event loop; the OK button and the closing keys both
 * go through requestClose, which sets a flag and quits that loop. The panel neither hides nor
 * deletes itself on closing, so that is left to the caller.
 */
#include "corvane/AboutWidget.h"

#include <QEventLoop>
#include <QFile>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

// The notices are assembled at build time into a resource of their own.
static void initLegalResource()
{
    // The initialiser of a local static runs once, however often legalText is called.
    // Q_INIT_RESOURCE may not be used inside a namespace, so this function has to stay outside the
    // anonymous one below.
    static const bool done = [] {
        Q_INIT_RESOURCE(legal);
        return true;
    }();
    (void)done;
}

namespace {

const char* const kStyle = "QWidget { color: white; background-color: black; }\n"
                           "QPushButton { color: black; background-color: rgb(192, 192, 200); "
                           "border-style: none; padding: 6px; }\n"
                           "QPushButton:pressed { background-color: rgb(128, 128, 255); }";

constexpr double kLayerOpacity = 0.8;

QSpacerItem* horizontalSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem* verticalSpacer()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

} // namespace

AboutWidget::AboutWidget(QWidget* parent) : QWidget(parent)
{
    setupUi();
    QFont font = this->font();
    // Two thirds in whole pixels: 20 gives 40 / 3 = 13. QFontInfo is asked because a font set in
    // points reports -1 as its own pixel size, and the lower bound of 1 is there because Qt
    // refuses a size of 0.
    font.setPixelSize(std::max(1, QFontInfo(font).pixelSize() * 2 / 3));
    textBrowser->setFont(font);
    textBrowser->setPlainText(legalText());
    // The size is taken once, here; without a parent the size from setupUi stays.
    if (parent)
        setGeometry(0, 0, parent->width(), parent->height());
    grabKeyboard();
    show();
    raise();
}

AboutWidget::~AboutWidget()
{
    releaseKeyboard();
}

QString AboutWidget::legalText()
{
    initLegalResource();
    QFile file(":/LEGAL");
    // If the resource cannot be opened the text is empty and the panel still appears.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

void AboutWidget::setupUi()
{
    if (objectName().isEmpty())
        setObjectName("AboutWidget");
    resize(775, 607);
    setWindowTitle("Form");
    setStyleSheet(kStyle);
    // A press beside the text, or the wheel, must not reach the window behind.
    setAttribute(Qt::WA_NoMousePropagation);

    auto* horizontalLayout_2 = new QHBoxLayout(this);
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->addItem(horizontalSpacer());
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName("verticalLayout");
    horizontalLayout_2->addLayout(verticalLayout);
    horizontalLayout_2->addItem(horizontalSpacer());
    // The column of text gets 60 parts of 100, with 20 left free on each side.
    horizontalLayout_2->setStretch(0, 20);
    horizontalLayout_2->setStretch(1, 60);
    horizontalLayout_2->setStretch(2, 20);

    verticalLayout->addItem(verticalSpacer());
    labelHeader = new QLabel("Legal Notices", this);
    labelHeader->setObjectName("labelHeader");
    labelHeader->setStyleSheet("background-color: none;");
    labelHeader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout->addWidget(labelHeader);
    labelUsage = new QLabel(this);
    labelUsage->setObjectName("labelUsage");
    labelUsage->setStyleSheet("background-color: none;");
    verticalLayout->addWidget(labelUsage);
    textBrowser = new QTextBrowser(this);
    textBrowser->setObjectName("textBrowser");
    textBrowser->setFrameShape(QFrame::NoFrame);
    verticalLayout->addWidget(textBrowser);
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->addItem(horizontalSpacer());
    buttonOk = new QPushButton("OK", this);
    buttonOk->setObjectName("buttonOk");
    horizontalLayout->addWidget(buttonOk);
    horizontalLayout->addItem(horizontalSpacer());
    horizontalLayout->setStretch(0, 40);
    horizontalLayout->setStretch(1, 10);
    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->addItem(verticalSpacer());
    // The indexes follow the order in which items were added: 0 and 5 are the spacers, 3 is the
    // text browser. Adding an item above means renumbering these.
    verticalLayout->setStretch(0, 10);
    verticalLayout->setStretch(3, 50);
    verticalLayout->setStretch(5, 10);

    // Qt binds on_buttonOk_clicked to the child named "buttonOk" by its object name. Renaming
    // either breaks the OK button, and the call must come after the children have been named.
    QMetaObject::connectSlotsByName(this);
}

void AboutWidget::waitForClose()
{
    // Cleared on entry, so each call waits for a new request.
    closeRequested = false;
    QEventLoop loop;
    waiting = &loop;
    while (!closeRequested)
        loop.exec();
    // The loop lives in this stack frame; requestClose must not find its address once the function
    // has returned.
    waiting = nullptr;
}

void AboutWidget::requestClose()
{
    closeRequested = true;
    // Null when nobody is waiting; then only the flag is set.
    if (waiting)
        waiting->quit();
}

void AboutWidget::on_buttonOk_clicked()
{
    requestClose();
}

void AboutWidget::keyPressEvent(QKeyEvent* event)
{
    // Yes, no, Escape and Enter all do the same here: they close the panel.
    switch (event->key()) {
    case Qt::Key_N:
    case Qt::Key_Y:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Yes:
    case Qt::Key_No:
        requestClose();
        break;
    default:
        break;
    }
    // Every key stops here: none reaches the window behind.
    event->accept();
}

void AboutWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(kLayerOpacity);
    // Black at 0.8 opacity lets a fifth of what was painted underneath show through.
    painter.fillRect(rect(), Qt::black);
}
