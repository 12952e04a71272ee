#pragma once

// The legal notices over the whole main window: the open libraries the cutter uses and their
// licence texts, from the program's resource ":/LEGAL". Closed with its OK button or a key; the
// window waits in waitForClose and destroys it afterwards. While it is open it holds the
// keyboard and swallows every other key.

#include <QWidget>

class QEventLoop;
class QKeyEvent;
class QLabel;
class QPaintEvent;
class QPushButton;
class QTextBrowser;

class AboutWidget : public QWidget {
    Q_OBJECT

public:
    // Shown at once over `parent` (not owned; may be null), with the parent's size.
    explicit AboutWidget(QWidget* parent = nullptr);
    ~AboutWidget() override;

    // Events are processed until the notices are closed, in a loop of their own.
    void waitForClose();
    bool isCloseRequested() const { return closeRequested; }

    // The whole text of ":/LEGAL".
    static QString legalText();

public slots:
    void on_buttonOk_clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setupUi();
    void requestClose();

    // Children of this widget.
    QLabel* labelHeader = nullptr;
    QLabel* labelUsage = nullptr;
    QTextBrowser* textBrowser = nullptr;
    QPushButton* buttonOk = nullptr;

    bool closeRequested = false;
    // The loop of waitForClose while it runs; owned by it.
    QEventLoop* waiting = nullptr;
};
