#pragma once

// A yes-or-no question over the whole main window: a translucent coloured layer with the question
// and two large buttons, answered with the mouse or the keyboard. The caller creates it on the
// stack over the window, waits for the answer and destroys it. While it is open it holds the
// keyboard, and the window behind receives neither keys nor mouse input; everything else keeps
// running (the stream, the expert link, timers, queued slots).

#include <QColor>
#include <QWidget>

class QEventLoop;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPaintEvent;
class QPushButton;

class QuestionWidget : public QWidget {
    Q_OBJECT

public:
    // Shown at once over `parent` (not owned; may be null), with the parent's size, holding the
    // keyboard.
    QuestionWidget(QWidget* parent, const QString& question, const QString& yesText,
                   const QString& noText, const QColor& color);
    ~QuestionWidget() override;

    // 1 for yes, 0 for no. Events are processed while it waits, in a loop of its own that the
    // answer ends, so it keeps no processor busy.
    int waitForAnswer();
    // -1 while open.
    int result() const { return answer; }

public slots:
    void on_button_yes_clicked();
    void on_button_no_clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setupUi();
    void setAnswer(int value);

    // Children of this widget.
    QLabel* label = nullptr;
    QPushButton* button_yes = nullptr;
    QPushButton* button_no = nullptr;
    QHBoxLayout* hl_buttons = nullptr;

    QColor color;
    int answer = -1;
    // The loop of waitForAnswer while it runs; owned by it.
    QEventLoop* waiting = nullptr;
};
