// The one addition of the cutter's test build (CorvaneTouch): lines on standard input act on the
// main window through Qt Test's input functions, on the GUI thread, as the operator would:
//   click <object name>            a left click at the middle of the object
//   key <key name>                 a key press and release (Qt's names: Space, Escape, Y, F8, ...)
//   wheel <delta>                  a wheel turn of delta eighths of a degree over the video
//   row <n>                        a left click on the clip row n
//   timeline <fraction> [double]   a click (or a double click) at that fraction of the time
//                                  line's width
// A click goes to whatever lies at the point, so an open question takes it as on the screen; a
// key goes to the widget that holds the keyboard. Every line is echoed on standard output with
// what it reaches and what that shows, before it acts (an action that opens a question returns
// only when the question is answered), or with the reason it does nothing.
// The shipped program has no such channel.

#include "corvane/ClipListItem.h"
#include "corvane/ClipListWidget.h"
#include "corvane/CutterWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

// A line that comes before the window is up waits this long before it is tried again.
constexpr int kRetryMs = 20;

void echo(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

CutterWindow* cutterWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<CutterWindow*>(widget))
            return window;
    }
    return nullptr;
}

QString oneLine(QString text)
{
    return text.replace('\n', "\\n");
}

// What a widget shows, as the echo tells it.
QString describe(QWidget* widget)
{
    if (!widget)
        return "nothing";
    QString text = widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                   : widget->objectName();
    text += widget->isEnabled() ? " enabled" : " disabled";
    if (auto* label = qobject_cast<QLabel*>(widget))
        text += " text=\"" + oneLine(label->text()) + "\"";
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text += " text=\"" + oneLine(button->text()) + "\"";
    if (!widget->styleSheet().isEmpty() && !qobject_cast<QAbstractButton*>(widget))
        text += " style=\"" + oneLine(widget->styleSheet()) + "\"";
    return text;
}

// The row's texts: number, name, in time and out time.
QString describeRow(ClipListItem* row)
{
    QStringList texts;
    for (const char* name : {"label_ID", "label_NAME", "label_IN", "label_OUT"}) {
        const QLabel* label = row->findChild<QLabel*>(name);
        texts << (label ? label->text() : QString());
    }
    return QString("[%1]%2").arg(texts.join('|'), row->isRowSelected() ? " selected" : "");
}

// Whatever lies at `point` of the window.
QWidget* hitAt(CutterWindow* window, QPoint point)
{
    QWidget* hit = window->childAt(point);
    return hit ? hit : window;
}

// Clicks at `point` of the window, on whatever lies there.
void clickAt(CutterWindow* window, QPoint point, bool twice)
{
    QWidget* hit = hitAt(window, point);
    const QPoint local = hit->mapFrom(window, point);
    if (twice)
        QTest::mouseDClick(hit, Qt::LeftButton, Qt::NoModifier, local);
    else
        QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, local);
}

QPoint middleOf(CutterWindow* window, QWidget* widget)
{
    return widget->mapTo(window, widget->rect().center());
}

void click(CutterWindow* window, const QString& name)
{
    auto* target = window->findChild<QWidget*>(name);
    if (!target || !target->isVisible()) {
        echo("click " + name + ": nothing to click");
        return;
    }
    const QPoint point = middleOf(window, target);
    QWidget* hit = hitAt(window, point);
    // Told before the click: a click that opens a question returns only when it is answered.
    echo(QString("click %1 at %2 %3 reached %4: %5")
             .arg(name)
             .arg(point.x())
             .arg(point.y())
             .arg(hit->objectName(), describe(target)));
    clickAt(window, point, false);
}

void key(const QString& name)
{
    const QKeySequence sequence = QKeySequence::fromString(name);
    if (sequence.isEmpty() || sequence[0] == Qt::Key_unknown) {
        echo("key " + name + ": no such key");
        return;
    }
    const int code = sequence[0];
    const auto modifiers = Qt::KeyboardModifiers(code & Qt::KeyboardModifierMask);
    const auto pressed = Qt::Key(code & ~Qt::KeyboardModifierMask);
    QWidget* target = QWidget::keyboardGrabber();
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        target = cutterWindow();
    echo("key " + name + " reached " + target->objectName());
    QTest::keyClick(target, pressed, modifiers);
}

// A wheel turned over the video. The event goes where the screen would send it: to an open
// question or notice, else to the window, as the widgets on the way leave the wheel alone.
void wheel(CutterWindow* window, int delta)
{
    QWidget* video = window->findChild<QWidget*>("rtsp");
    const QPoint point = video ? middleOf(window, video) : window->rect().center();
    QWidget* hit = window->childAt(point);
    while (hit && hit != window && hit->objectName() != "QuestionWidget" &&
           hit->objectName() != "AboutWidget")
        hit = hit->parentWidget();
    if (!hit)
        hit = window;
    const QPoint local = hit->mapFrom(window, point);
    QWheelEvent event(local, hit->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    echo(QString("wheel %1 reached %2").arg(delta).arg(hit->objectName()));
    QApplication::sendEvent(hit, &event);
}

void row(CutterWindow* window, int n)
{
    auto* list = window->findChild<ClipListWidget*>("cliplist");
    ClipListItem* item = list ? list->row(n) : nullptr;
    if (!item) {
        echo(QString("row %1: no such row").arg(n));
        return;
    }
    const QPoint point = middleOf(window, item);
    echo(QString("row %1 reached %2: %3")
             .arg(n)
             .arg(hitAt(window, point)->objectName(), describeRow(item)));
    clickAt(window, point, false);
}

void timeline(CutterWindow* window, double fraction, bool twice)
{
    QWidget* bar = window->findChild<QWidget*>("timeline");
    if (!bar || !(fraction >= 0 && fraction <= 1)) {
        echo("timeline: nothing to click");
        return;
    }
    const QPoint inBar(static_cast<int>(fraction * (bar->width() - 1)), bar->height() / 2);
    const QPoint point = bar->mapTo(window, inBar);
    echo(QString("timeline %1%2 reached %3")
             .arg(fraction)
             .arg(twice ? " double" : "")
             .arg(hitAt(window, point)->objectName()));
    clickAt(window, point, twice);
}

// A fraction of the time line; not a number when the text is none.
double fractionOf(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : std::nan("");
}

void perform(const QString& line)
{
    // Until the window is up and the program's loop runs, a line waits: the window is still
    // being made while its construction lets the first events through.
    CutterWindow* window = cutterWindow();
    if (!window || QThread::currentThread()->loopLevel() == 0) {
        QTimer::singleShot(kRetryMs, qApp, [line] { perform(line); });
        return;
    }
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString& command = words[0];
    bool ok = words.size() >= 2;
    const int number = ok ? words[1].toInt(&ok) : 0;
    if (command == "click" && words.size() == 2)
        click(window, words[1]);
    else if (command == "key" && words.size() == 2)
        key(words[1]);
    else if (command == "wheel" && words.size() == 2 && ok)
        wheel(window, number);
    else if (command == "row" && words.size() == 2 && ok)
        row(window, number);
    else if (command == "timeline" && (words.size() == 2 || words.size() == 3))
        timeline(window, fractionOf(words[1]), words.size() == 3 && words[2] == "double");
    else
        echo("unknown line: " + line);
}

void readLines()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString text = QString::fromLocal8Bit(line.c_str()).trimmed();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, [text] { perform(text); }, Qt::QueuedConnection);
    }
}

// Runs on the GUI thread as the application object is made.
void startReader()
{
    std::thread(readLines).detach();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startReader)
