/*
 * Builds the cutter window's widgets, layouts and captions and leaves the pointers in the form's
 * fields, where the window's code finds them. One pass of setupUi() creates the whole tree, with
 * small helpers giving the buttons and labels a common shape. Ownership passes to Qt through
 * parents and layouts, so nothing is deleted here. The object names matter at run time: the last
 * step uses them to connect signals to the window's slots.
 */
#include "corvane/CutterWindowForm.h"

#include "corvane/ClipListWidget.h"
#include "corvane/DroppedFrameWidget.h"
#include "corvane/RtspWidget.h"
#include "corvane/TimeLineWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The colours of one kind of push button: text, background, and background while pressed.
struct ButtonStyle {
    // Each colour is pasted into the style sheet as written, so a name, "#rrggbb" or "rgb(r, g,
    // b)" all serve.
    const char* text;
    const char* background;
    const char* pressed;
};

const ButtonStyle kStyleA{"rgb(255, 255, 255)", "rgb(192, 0, 0)", "rgb(255, 128, 128)"};
const ButtonStyle kStyleB{"rgb(255, 255, 255)", "rgb(255, 64, 64)", "rgb(255, 128, 128)"};
const ButtonStyle kStyleC{"white", "#404060", "#6060C0"};
const ButtonStyle kStyleD{"black", "rgb(240, 240, 128)", "rgb(255, 255, 192)"};
const ButtonStyle kStyleE{"black", "rgb(192, 192, 200)", "rgb(128, 128, 255)"};
const ButtonStyle kStyleF{"black", "rgb(128, 240, 128)", "rgb(192, 255, 192)"};
const ButtonStyle kStyleG{"black", "rgb(240, 128, 128)", "rgb(255, 192, 192)"};
const ButtonStyle kStyleH{"black", "rgb(128, 128, 240)", "rgb(192, 192, 255)"};

// The plain rule sets text and background, and the state rules replace only the background, so a
// disabled button keeps its text colour on dark grey. The state rules weigh the same and the last
// match wins: a button both pressed and checked shows the checked grey, and a reordering would
// change that.
QString styleSheet(const ButtonStyle& style)
{
    return QString("QPushButton {\n color: %1;\n background-color: %2;\n border-style: none;\n"
                   " padding: 6px;\n}\n"
                   "QPushButton:pressed {\n background-color: %3;\n}\n"
                   "QPushButton:disabled {\n background-color: rgb(64, 64, 64);\n}\n"
                   "QPushButton:checked {\n background-color: rgb(128, 128, 128);\n}\n")
        .arg(style.text, style.background, style.pressed);
}

// Every push button leaves the keyboard to the window.
QPushButton* button(QWidget* parent, const char* name, const char* caption,
                    const ButtonStyle& style)
{
    auto* b = new QPushButton(caption, parent);
    // The name has to fit the window's slot: "btnExit" is what ties that button to
    // on_btnExit_clicked(). A renamed button would still show, but its click would reach no slot.
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    b->setStyleSheet(styleSheet(style));
    return b;
}

QLabel* label(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Size and weight set here hold when the window later sets its own font on a resize, so labels
// with such a font do not grow with the window as the others do.
QFont fontOf(int points, bool bold)
{
    QFont font;
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// A new item for each use, since the layout that takes it also deletes it.
QSpacerItem* stretch()
{
    return new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

void CutterWindowForm::setupUi(QMainWindow* window)
{
    window->setObjectName("CutterWindow");
    // The size shown when the settings turn full screen off.
    window->resize(1366, 768);
    window->setWindowTitle("CutterWindow");

    centralWidget = new QWidget(window);
    centralWidget->setObjectName("centralWidget");
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setObjectName("verticalLayout");

    hl_body = new QHBoxLayout();
    hl_body->setObjectName("hl_body");
    cliplist = new ClipListWidget(centralWidget);
    cliplist->setObjectName("cliplist");
    hl_body->addWidget(cliplist);

    vl_video = new QVBoxLayout();
    vl_video->setObjectName("vl_video");
    hl_title = new QHBoxLayout();
    hl_title->setObjectName("hl_title");
    btnStartRecording = button(centralWidget, "btnStartRecording", "START\nRECORDING", kStyleA);
    btnStopRecording = button(centralWidget, "btnStopRecording", "STOP\nRECORDING", kStyleB);
    btnStopRecording->setEnabled(false);
    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName("verticalLayout_3");
    labelTitle = label(centralWidget, "labelTitle", "LIVE");
    labelTitle->setFont(fontOf(24, true));
    labelEvent = label(centralWidget, "labelEvent", "");
    labelEvent->setFont(fontOf(10, true));
    labelEvent->setWordWrap(true);
    labelParticipant = label(centralWidget, "labelParticipant", "");
    labelParticipant->setFont(fontOf(14, true));
    labelParticipant->setWordWrap(true);
    verticalLayout_3->addWidget(labelTitle, 2);
    verticalLayout_3->addWidget(labelEvent, 1);
    verticalLayout_3->addWidget(labelParticipant, 1);
    btnReconnect = button(centralWidget, "btnReconnect", "RECONNECT", kStyleC);
    btnExit = button(centralWidget, "btnExit", "QUIT", kStyleA);
    // The shares add up to 8, so in a row 800 pixels wide each button gets about 100 and the
    // labels about 400, less the spacing.
    hl_title->addWidget(btnStartRecording, 1);
    hl_title->addWidget(btnStopRecording, 1);
    hl_title->addLayout(verticalLayout_3, 4);
    hl_title->addWidget(btnReconnect, 1);
    hl_title->addWidget(btnExit, 1);

    rtsp = new RtspWidget(centralWidget);
    rtsp->setObjectName("rtsp");
    rtsp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    buttonWidget = new QWidget(centralWidget);
    buttonWidget->setObjectName("buttonWidget");
    verticalLayout_2 = new QVBoxLayout(buttonWidget);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    stackedButtons = new QStackedWidget(buttonWidget);
    stackedButtons->setObjectName("stackedButtons");
    verticalLayout_2->addWidget(stackedButtons);

    // The window picks pages by index, which is the order of adding: 0 empty, 1 record, 2 replay.
    // A page put in between would shift the numbers behind it.
    page_empty = new QWidget();
    page_empty->setObjectName("page_empty");
    stackedButtons->addWidget(page_empty);

    page_record = new QWidget();
    page_record->setObjectName("page_record");
    horizontalLayout = new QHBoxLayout(page_record);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    btnTrim = button(page_record, "btnTrim", "START/STOP", kStyleD);
    btnUndo = button(page_record, "btnUndo", "UNDO", kStyleE);
    horizontalLayout->addWidget(btnTrim);
    horizontalLayout->addItem(stretch());
    horizontalLayout->addWidget(btnUndo);
    stackedButtons->addWidget(page_record);

    page_replay = new QWidget();
    page_replay->setObjectName("page_replay");
    horizontalLayout_2 = new QHBoxLayout(page_replay);
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    btnInsElem = button(page_replay, "btnInsElem", "INS\nELEM", kStyleF);
    btnSplitElem = button(page_replay, "btnSplitElem", "SPLIT\nELEM", kStyleF);
    btnDelElem = button(page_replay, "btnDelElem", "DEL\nELEM", kStyleG);
    btnTrimIn = button(page_replay, "btnTrimIn", "TRIM\nIN", kStyleD);
    btnTrimOut = button(page_replay, "btnTrimOut", "TRIM\nOUT", kStyleD);
    // A widget can sit on one page only, so the replay page has its own UNDO with its own name and
    // slot, on_btnUndo_2_clicked().
    btnUndo_2 = button(page_replay, "btnUndo_2", "UNDO", kStyleE);
    btnPause = button(page_replay, "btnPause", "PAUSE", kStyleH);
    btnRev = button(page_replay, "btnRev", "REV", kStyleH);
    btnSlowRev = button(page_replay, "btnSlowRev", "SLOW\nREV", kStyleH);
    btnSlow = button(page_replay, "btnSlow", "SLOW", kStyleH);
    btnPlay = button(page_replay, "btnPlay", "PLAY", kStyleH);
    btnLive = button(page_replay, "btnLive", "LIVE", kStyleH);
    horizontalLayout_2->addWidget(btnInsElem);
    horizontalLayout_2->addWidget(btnSplitElem);
    horizontalLayout_2->addWidget(btnDelElem);
    // The spacers share the spare width and part the row into element edits, trims, undo and
    // playback.
    horizontalLayout_2->addItem(stretch());
    horizontalLayout_2->addWidget(btnTrimIn);
    horizontalLayout_2->addWidget(btnTrimOut);
    horizontalLayout_2->addItem(stretch());
    horizontalLayout_2->addWidget(btnUndo_2);
    horizontalLayout_2->addItem(stretch());
    for (QPushButton* b : {btnPause, btnRev, btnSlowRev, btnSlow, btnPlay, btnLive})
        horizontalLayout_2->addWidget(b);
    stackedButtons->addWidget(page_replay);

    vl_video->addLayout(hl_title, 10);
    vl_video->addWidget(rtsp, 80);
    vl_video->addWidget(buttonWidget, 10);
    hl_body->addLayout(vl_video);

    labelDebug = label(centralWidget, "labelDebug", "Debug");
    labelDebug->setFont(fontOf(9, false));

    timeline = new TimeLineWidget(centralWidget);
    timeline->setObjectName("timeline");

    hl_status = new QHBoxLayout();
    hl_status->setObjectName("hl_status");
    widgetDroppedFrame = new DroppedFrameWidget(centralWidget);
    widgetDroppedFrame->setObjectName("widgetDroppedFrame");
    labelStatus = label(centralWidget, "labelStatus", "Status");
    labelStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    textAbout = new QTextBrowser(centralWidget);
    textAbout->setObjectName("textAbout");
    textAbout->setFrameShape(QFrame::NoFrame);
    textAbout->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textAbout->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textAbout->setLineWrapMode(QTextEdit::NoWrap);
    // A click on the link is reported to the window, which shows the notices.
    textAbout->setOpenLinks(false);
    textAbout->setOpenExternalLinks(false);
    labelConnection = label(centralWidget, "labelConnection", "Connection");
    labelConnection->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    infoConnection = label(centralWidget, "infoConnection", "");
    infoConnection->setStyleSheet("background-color: rgb(0, 0, 0);");
    // Equal shares of 32 on both sides keep the about text near the middle.
    hl_status->addWidget(widgetDroppedFrame, 2);
    hl_status->addWidget(labelStatus, 30);
    hl_status->addWidget(textAbout, 20);
    hl_status->addWidget(labelConnection, 30);
    hl_status->addWidget(infoConnection, 2);

    verticalLayout->addLayout(hl_body, 91);
    // Share 0: the line takes just the height it needs, and none while hidden.
    verticalLayout->addWidget(labelDebug, 0);
    // Of 100 shares in all, 6 are the time line's. The window also fixes its height at 6 percent
    // on each resize (768 pixels give 46), and that fixed height wins, so the two numbers should
    // change together.
    verticalLayout->addWidget(timeline, 6);
    verticalLayout->addLayout(hl_status, 3);

    window->setCentralWidget(centralWidget);
    // The replay page is current at first; the window's constructor switches to page 0 after this
    // call.
    stackedButtons->setCurrentIndex(2);
    // Comes last because it searches the window's children as they are now: a widget made or named
    // after it would get no connection.
    QMetaObject::connectSlotsByName(window);
}
