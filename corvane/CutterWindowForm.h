#pragma once

// The widget tree of the cutter's main window, built in code from the designer's description.
// Object names are fixed: the window's button slots are bound to the buttons by name
// (on_btnTrim_clicked to btnTrim's clicked()), and tests and the test build find widgets by them.
// Every widget is a child of the window, which deletes them; the form only holds the pointers.

class ClipListWidget;
class DroppedFrameWidget;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QVBoxLayout;
class QWidget;
class RtspWidget;
class TimeLineWidget;

struct CutterWindowForm {
    QWidget* centralWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* hl_body = nullptr;
    ClipListWidget* cliplist = nullptr;
    QVBoxLayout* vl_video = nullptr;
    QHBoxLayout* hl_title = nullptr;
    QPushButton* btnStartRecording = nullptr;
    QPushButton* btnStopRecording = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QLabel* labelTitle = nullptr;
    QLabel* labelEvent = nullptr;
    QLabel* labelParticipant = nullptr;
    QPushButton* btnReconnect = nullptr;
    QPushButton* btnExit = nullptr;
    RtspWidget* rtsp = nullptr;
    QWidget* buttonWidget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QStackedWidget* stackedButtons = nullptr;
    QWidget* page_empty = nullptr;
    QWidget* page_record = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* btnTrim = nullptr;
    QPushButton* btnUndo = nullptr;
    QWidget* page_replay = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* btnInsElem = nullptr;
    QPushButton* btnSplitElem = nullptr;
    QPushButton* btnDelElem = nullptr;
    QPushButton* btnTrimIn = nullptr;
    QPushButton* btnTrimOut = nullptr;
    QPushButton* btnUndo_2 = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnRev = nullptr;
    QPushButton* btnSlowRev = nullptr;
    QPushButton* btnSlow = nullptr;
    QPushButton* btnPlay = nullptr;
    QPushButton* btnLive = nullptr;
    QLabel* labelDebug = nullptr;
    TimeLineWidget* timeline = nullptr;
    QHBoxLayout* hl_status = nullptr;
    DroppedFrameWidget* widgetDroppedFrame = nullptr;
    QLabel* labelStatus = nullptr;
    QTextBrowser* textAbout = nullptr;
    QLabel* labelConnection = nullptr;
    QLabel* infoConnection = nullptr;

    // Builds the tree into `window` (not owned) and binds the window's slots by name. Leaves
    // stackedButtons on page 2.
    void setupUi(QMainWindow* window);
};
