/*
 * Builds the cutter's window, keeps it running and takes it down. The constructor makes the
 * widgets, opens the expert link, joins the signals and then starts the DV library; the destructor
 * undoes this in its own fixed order. A click arrives in clicked, which finds the sender and calls
 * the matching operation. setMenu turns a state number into the set of usable buttons, and
 * markUpdate refines it from the mark counter while a recording runs. Both go through showButton,
 * whose record visible reads. layout places the widgets from one design size, at the start and
 * after a resize.
 */
#include "brisco/dvCutter.h"

#include "brisco/cutterQuestion.h"
#include "brisco/elem_button.h"
#include "brisco/elem_combo.h"
#include "brisco/vVideo.h"
#include "framework/win/app.h"
#include "fenrow/dv/dvReplay.h"
#include "framework/extras/vPushButton.h"
#include "framework/win/vLabel.h"
#include "framework/win/vPixmap.h"
#include "platform/gdi/icons.h"
#include "platform/sys/files.h"
#include "platform/sys/kernel.h"
#include "platform/sys/modules.h"
#include "platform/sys/systemTime.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

#include <cstdio>
#include <string>

namespace {

// Every button centres its caption and breaks it at words.
constexpr uint32_t kButtonText = 21;
// The names fit red, green, blue from the high byte down, the reverse of a Windows COLORREF, where
// 0x4040C0 would be reddish. Keep this order when adding a colour.
constexpr uint32_t kBlue = 0x4040C0;
constexpr uint32_t kRed = 0xC04040;
constexpr uint32_t kGreen = 0x40C040;
constexpr uint32_t kYellow = 0xC0C040;
constexpr uint32_t kExit = 0x801010;
constexpr int kCentred = 5;
constexpr int kLeft = 4;
// The logo, resource 111 of the program, and its icon.
constexpr int kLogo = 111;
constexpr int kIcon = 101;
// The library fills the element list's record and posts it this.
constexpr UINT kDrainMessage = WM_USER + 1;
// After the last "XS" the expert station gets a moment to take it before the link goes.
constexpr DWORD kClosingPause = 100;
// Gives the focus back to the main window.
constexpr char kFocusTimer = 1;

struct buttonSpec {
    const char16_t* caption;
    uint32_t color;
};

// In the order of the window's button members.
constexpr buttonSpec kButtons[] = {
    {u"EXIT PROGRAM", kExit}, {u"RECORD", kBlue},     {u"START", kBlue},           {u"END", kBlue},
    {u"DUPLICATE", kBlue},    {u"UNDO", kBlue},       {u"START RECORDING", kRed},  {u"STOP RECORDING", kGreen},
    {u"INS ELEM", kGreen},    {u"SPLIT ELEM", kGreen}, {u"COPY ELEM", kGreen},     {u"DEL ELEM", kRed},
    {u"TRIM IN", kYellow},    {u"TRIM OUT", kYellow}, {u"PAUSE", kBlue},          {u"SLOW PLAY", kBlue},
    {u"PLAY", kBlue},         {u"SLOW REV", kBlue},   {u"REV", kBlue},            {u"LIVE", kBlue},
};

// The program's name and version, and the date and time of its file.
vcore::str infoText()
{
    vcore::str text(dvCutter::kTitle);
    char16_t path[1024] = {};
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FILETIME local{};
    SYSTEMTIME t{};
    // Each call needs the result of the one before it, and the chain ends at the first failure;
    // the text is then the title alone, without a date.
    if (GetModuleFileNameW(nullptr, path, 1024) && GetFileAttributesExW(path, GetFileExInfoStandard, &data) &&
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &t)) {
        vcore::str when;
        when.sprintf(u"   %02d.%02d.%04d %02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute);
        text += when;
    }
    return text;
}

} // namespace

// The settings must be initialised before the log, which takes its on/off switch from them; the
// member order in the class guarantees that, so the two must not change places there.
dvCutter::dvCutter()
    : vWidget(static_cast<vwin::vWidget*>(nullptr), kTitle, vwin::widgetFlag::popup),
      _settings(cutterSettings::read()), _log(_settings.logging)
{
    setCaption(kTitle);
    _log.open();
    setIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIcon)));

    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    setGeometry(0, 0, screenW, screenH);
    // Without full screen the design size stays 1024 by 768 and both scales are 1; layout centres
    // the panel on the screen. A full screen of 1280 by 960 gives 1.25 for both.
    if (_settings.fullScreen) {
        _designW = screenW;
        _designH = screenH;
    }
    _sx = _designW / 1024.0;
    _sy = _designH / 768.0;

    _windowFont.create(u"ms sans serif", 15, 50, 0, 100, 0);
    setFont(_windowFont.get());
    setEraseColor(0x000000);

    // The order matters: the link holds a reference to the element list, so the widgets come
    // first; the signal handlers send through the link, so they are joined after it exists;
    // setMenu touches buttons, labels and list, so it comes when all of them are there.
    createWidgets();
    _link = std::make_unique<expertLink>(_settings, _log, *_elements, *this);
    _link->open(winId());
    connectSignals();
    startLibrary();
    setMenu(0);
    _panel->show();
    show();
    setFocus();
}

dvCutter::~dvCutter()
{
    closeSlots();
    _log.write(u"action", u"REC termination");
    // While no station is connected this comes straight back and ends in recordingStopped, which
    // uses the library and the element list, so both must still be alive here.
    _link->send(u"XS");
    Sleep(kClosingPause);
    _link->close();
    // The library writes into the list's record and posts to its window. That is cut off before
    // the library ends and before the list loses its buttons and is deleted.
    dvReplay_setInfoDrain(nullptr, 0, nullptr);
    dvReplay_done();
    _elements->createButtons(0);
    dvReplay_quit();
    // The link refers to the log and the element list, so it goes before either of them. From here
    // on userEvent finds no link and reports events as not handled.
    _link.reset();
    _log.close();
    // The children go with the window; their objects after it.
    destroy();
    delete _elements;
    delete _video;
    // Buttons the chosen layout left out are null, which delete accepts.
    for (vwin::vPushButton* b : _buttons)
        delete b;
    delete _logo;
    delete _info;
    delete _connectionLabel;
    delete _stateLabel;
    delete _panel;
}

void dvCutter::createWidgets()
{
    // Parent of all the widgets made below. Until it is set, resizeEvent, moveEvent and layout do
    // nothing, which covers the size change made by the constructor.
    _panel = new vwin::vWidget(this, kTitle, 0);
    _panelFont.create(u"Arial", static_cast<int>(20 * _sy), 75, 0, 100, 0);
    _panel->setFont(_panelFont.get());
    _panel->setEraseColor(0x000000);

    _info = new vwin::vLabel(_panel, infoText().getWCStr(), kLeft);
    _infoFont.create(u"Arial", 12, 40, 0, 100, 0);
    _info->setFont(_infoFont.get());
    _info->setEraseColor(0x202080);
    _info->setTextColor(0xFFFFFF);
    _info->show();

    _logo = new vwin::vWidget(_panel, u"logo", vwin::widgetFlag::visible);
    vwin::vPixmap logo;
    // If the resource cannot be loaded the widget stays without a picture; it still exists, so
    // layout can place it and the destructor can delete it.
    if (logo.load(nullptr, MAKEINTRESOURCEW(kLogo), 0, 0))
        _logo->setErasePixmap(logo, false);

    _connectionLabel = new vwin::vLabel(_panel, u"", kCentred);
    _connectionFont.create(u"Courier New", 17, 40, 0, 100, 0);
    _connectionLabel->setFont(_connectionFont.get());
    _connectionLabel->setEraseColor(0x000000);
    _connectionLabel->setTextColor(0x00FF00);
    _connectionLabel->show();

    _stateLabel = new vwin::vLabel(_panel, u"LIVE", kCentred);
    _stateFont.create(u"Courier New", 28, 75, 0, 100, 0);
    _stateLabel->setFont(_stateFont.get());
    _stateLabel->setEraseColor(0x000000);
    _stateLabel->setTextColor(kBlue);
    _stateLabel->show();

    _video = new vVideo(_panel);
    createButtons();

    vwin::vFont listFont(u"Arial", static_cast<int>(13 * _sy), 75, 0, 100, 0);
    _elements = new elem_combo(_panel, std::move(listFont), kBlue);
}

// Fills the button array by id from the caption table. Either bRecord or the pair bStart and bEnd
// stays null, so code touching those three must test them or go through showButton; the other
// buttons are present in both layouts.
void dvCutter::createButtons()
{
    for (int i = 0; i < bCount; ++i) {
        // One RECORD button, or START and END.
        if ((i == bRecord && !_settings.oneSetButton) || ((i == bStart || i == bEnd) && _settings.oneSetButton))
            continue;
        _buttons[i] = new vwin::vPushButton(_panel, kButtons[i].caption, kButtons[i].color, kButtonText);
        showButton(static_cast<button_id>(i), true);
    }
}

void dvCutter::connectSignals()
{
    for (vwin::vPushButton* b : _buttons)
        if (b)
            b->connect(u"clicked", this, this, &dvCutter::clicked);
    _elements->connect(u"onPoint", this, this, &dvCutter::onPoint);
    _elements->connect(u"onElement", this, this, &dvCutter::onElement);
    _elements->connect(u"changeIn", this, this, &dvCutter::changeIn);
    _elements->connect(u"changeOut", this, this, &dvCutter::changeOut);
    _video->connect(u"clicked", this, this, &dvCutter::videoClicked);
    _video->connect(u"wheel", this, this, &dvCutter::videoWheel);
}

// Hands the settings to the library before it is initialised, then fits the picture to the video
// window. The size is read after layout has run, since only then does the video window have its
// final width and height.
void dvCutter::startLibrary()
{
    dvReplay_setInfoDrain(_elements->winId(), kDrainMessage, _elements->info());
    dvReplay_setMaxRecFrames(static_cast<uint32_t>(_settings.recFrames));
    dvReplay_setMaxPlayFrames(static_cast<uint32_t>(_settings.playFrames));
    dvReplay_setPlayDelay(_settings.playDelay);
    dvReplay_setMaxFilesize(static_cast<uint32_t>(_settings.maxFileSize));
    vcore::str file(_settings.dvFile);
    dvReplay_setRecFile(file.getStr());
    dvReplay_setPlayFile(file.getStr());
    dvReplay_setDeinterlace(_settings.deinterlace);
    dvReplay_setInput(_settings.input);
    // layout shares the left column out among the element buttons, so they have to be made before
    // it is called.
    _elements->createButtons(kElements);
    layout();
    // Without a camera the picture stays dark and the cutter works on.
    dvReplay_initNoNet(_video->winId());
    const int w = _video->width();
    const int h = _video->height();
    // A wide picture is made a third taller than its window and moved up by half of the excess.
    // With a window height of 576 the picture is 766 high and starts at -95, so 95 rows lie
    // outside the window at the top and 95 at the bottom.
    if (_settings.wideVideo) {
        dvReplay_setSize(w, h * 133 / 100);
        dvReplay_setPos(0, -(h * 166 / 1000));
    } else {
        dvReplay_setSize(w, h);
        dvReplay_setPos(0, 0);
    }
    _elements->setFrameRate(static_cast<int>(dvReplay_framesPerSecond()));
}

// Places everything inside the panel from the design size, truncating each scaled value. At 1024
// by 768 the picture stands at 256, 50 with 768 by 576 pixels, the button rows begin at 626 and
// the time line strip at 700.
void dvCutter::layout()
{
    if (!_panel)
        return;
    const int W = _designW;
    const int H = _designH;
    const double sx = _sx;
    const double sy = _sy;
    const auto i = [](double v) { return static_cast<int>(v); };
    const int g = i(50 * sy);
    const int f = W * 3 / 4;
    const int videoH = H * 3 / 4;
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);

    _panel->setGeometry((screenW - W) / 2, (screenH - H) / 2, W, H);
    _info->setGeometry(0, H - 10, W, 10);
    _logo->setGeometry(i(140 * sx), (g - 25) / 2, 203, 25);
    _connectionLabel->setGeometry((W - 400) / 2, 2, 400, 21);
    _stateLabel->setGeometry((W - 400) / 2, 27, 400, 21);
    _buttons[bExit]->setGeometry(0, 0, i(124 * sx), g);
    _buttons[bStartRecording]->setGeometry(W - i(248 * sx), 0, i(124 * sx), g);
    _buttons[bStopRecording]->setGeometry(W - i(124 * sx), 0, i(124 * sx), g);
    _video->setGeometry(W - f, g, f, videoH);
    const int strip = i(58 * sy);
    // The height is rounded down to a multiple of the element count so that the buttons come out
    // equally high: 650 becomes 640, or 32 for each of 20.
    _elements->placeButtons(0, g, W - f, (H - strip - 10 - g) / kElements * kElements);
    _elements->setGeometry(0, H - 10 - strip, W, strip);

    // The mark row and the edit row, under the picture.
    const int rowY = g + videoH;
    const int rowH = i(60 * sy);
    int x = W - f + i(50 * sy);
    if (_settings.oneSetButton) {
        _buttons[bRecord]->setGeometry(x, rowY, i(380 * sx), rowH);
        x += i(380 * sx);
    } else {
        _buttons[bStart]->setGeometry(x, rowY, i(180 * sx), rowH);
        x += i(180 * sx) + i(30 * sy);
        _buttons[bEnd]->setGeometry(x, rowY, i(180 * sx), rowH);
        x += i(180 * sx);
    }
    x += i(50 * sy);
    _buttons[bDuplicate]->setGeometry(x, rowY, i(120 * sx), rowH);
    x += i(120 * sx) + i(50 * sy);
    _buttons[bUndo]->setGeometry(x, rowY, i(80 * sx), rowH);

    struct cell {
        button_id b;
        int width; // before scaling; 0 for a gap of 12
    };
    // The edit row takes the same place as the mark row; setMenu shows one of them at a time.
    // bCount is no button and serves as the sign for a gap. LIVE takes what is left: at scale 1
    // the row reaches 925, leaving it 99 pixels.
    const cell row[] = {{bInsert, 54}, {bSplit, 54}, {bCopy, 54}, {bDelete, 54}, {bCount, 0}, {bTrimIn, 54},
                        {bTrimOut, 54}, {bCount, 0}, {bPause, 80}, {bRev, 48}, {bSlowRev, 57}, {bSlowPlay, 57},
                        {bPlay, 67}, {bCount, 0}};
    x = W - f;
    for (const cell& c : row) {
        if (c.b == bCount) {
            x += i(12 * sx);
            continue;
        }
        _buttons[c.b]->setGeometry(x, rowY, i(c.width * sx), rowH);
        x += i(c.width * sx);
    }
    _buttons[bLive]->setGeometry(x, rowY, W - x, rowH);
    postUserEvent(1, 0, 0);
}

// Compares with the table and not with the caption on display, so the pause button is still found
// as "PAUSE" while it reads "RESUME".
vwin::vPushButton* dvCutter::button(const char16_t* caption) const
{
    const vcore::str wanted(caption);
    for (int i = 0; i < bCount; ++i)
        if (_buttons[i] && wanted == kButtons[i].caption)
            return _buttons[i];
    return nullptr;
}

bool dvCutter::shown(const char16_t* caption) const
{
    const vwin::vPushButton* b = button(caption);
    return b && b->isVisible();
}

// What the state showed, not the window's flag: showing and hiding take effect when the window's
// messages are next handled, and a message that comes straight back is handled before that.
bool dvCutter::visible(button_id b) const
{
    return _buttons[b] && _shown[b];
}

// Accepts a button the layout lacks, so callers need not know which layout is in use. The wish is
// noted before the window is told, which is what visible relies on.
void dvCutter::showButton(button_id b, bool show)
{
    if (!_buttons[b])
        return;
    _shown[b] = show;
    if (show)
        _buttons[b]->show();
    else
        _buttons[b]->hide();
}

// One slot serves all buttons. The sender is matched by address, and a sender that is not among
// them leaves the id at bCount, for which nothing happens.
void dvCutter::clicked()
{
    const vcore::vObject* from = sender();
    int id = bCount;
    for (int i = 0; i < bCount; ++i)
        if (_buttons[i] && from == _buttons[i])
            id = i;
    switch (id) {
    case bExit: exitQuestion(); break;
    case bRecord:
    case bStart:
    case bEnd: mark(); break;
    case bDuplicate: duplicate(); break;
    case bUndo: undo(); break;
    case bStartRecording: startRecording(); break;
    case bStopRecording: stopRecording(); break;
    case bInsert: insert(); break;
    case bSplit: split(); break;
    case bCopy: copy(); break;
    case bDelete: remove(); break;
    case bTrimIn: trimIn(); break;
    case bTrimOut: trimOut(); break;
    case bPause: pause(); break;
    case bSlowPlay: speed(0.25, u"SLOW PLAY"); break;
    case bPlay: speed(1, u"PLAY"); break;
    case bSlowRev: speed(-0.25, u"SLOW REV"); break;
    case bRev: speed(-1, u"REV"); break;
    case bLive: goLive(); break;
    default: break;
    }
}

// Sets the whole button picture for a state, so it may be called from any state and repeatedly.
// State 1 shows the mark buttons, 2 the element operations, and 3 adds trimming and play control.
// State 2 has no text of its own and reads "LIVE".
void dvCutter::setMenu(int state)
{
    _state = state;
    vcore::str line;
    line.sprintf(u"setMenu = %d", state);
    _log.write(u"state", line);
    _recordingMode = state == 1;
    const bool recording = state == 1;
    _stateLabel->setText(state == 1 ? u"RECORDING" : state == 3 ? u"PLAYBACK" : u"LIVE",
                         recording ? 0xFF0000 : 0x8080FF);
    _buttons[bStartRecording]->enable(!recording);
    _buttons[bStopRecording]->enable(recording);
    showButton(bRecord, recording);
    // An even counter means that the next point is an in point, an odd one that an element is open
    // and waits for its out point.
    showButton(bStart, recording && _counter % 2 == 0);
    showButton(bEnd, recording && _counter % 2 == 1);
    showButton(bUndo, recording && _counter > 0);
    // Hidden in every state at first; markUpdate brings it back during a recording when a finished
    // element can be repeated.
    showButton(bDuplicate, false);
    for (button_id b : {bInsert, bDelete, bSplit, bCopy})
        showButton(b, state >= 2);
    for (button_id b : {bTrimIn, bTrimOut, bPause, bSlowPlay, bPlay, bSlowRev, bRev, bLive})
        showButton(b, state == 3);
    // A remembered copy source survives the change between states 2 and 3, but not a return to 0
    // or 1.
    if (state <= 1) {
        _buttons[bCopy]->setCaption(u"COPY ELEM");
        _copySource = -1;
    }
    _elements->show();
    setFocus();
}

// Points also come back after edits made outside a recording; the test keeps those from bringing
// the mark buttons up over the edit row.
void dvCutter::markUpdate()
{
    if (!_recordingMode)
        return;
    showButton(bStart, _counter % 2 == 0);
    showButton(bEnd, _counter % 2 == 1);
    showButton(bUndo, _counter > 0);
    showButton(bDuplicate, _duplicateAllowed);
}

void dvCutter::enterPlayback()
{
    // Once this is false, moving or resizing the window no longer switches the library back to the
    // camera picture.
    _live = false;
    setMenu(3);
}

int dvCutter::ask(const char16_t* text, const char16_t* b1, const char16_t* b2, const char16_t* b3, int placement)
{
    const int answer = cutterDialog(this, text, b1, b2, b3, placement);
    regainFocus();
    return answer;
}

void dvCutter::say(const char16_t* text)
{
    cutterDialog(this, text, u"Ok", nullptr, nullptr, 0);
    regainFocus();
}

// After a question the keys belong to the main window again: at once, and once more when the
// activation that followed the question's window has settled.
void dvCutter::regainFocus()
{
    // The window may be gone by the time the question has been answered.
    if (!winId())
        return;
    setFocus();
    startTimer(kFocusTimer, 1);
}

bool dvCutter::userEvent(int n, WPARAM wParam, LPARAM lParam)
{
    return _link && _link->userEvent(n, wParam, lParam);
}

void dvCutter::showConnection(const vcore::str& text)
{
    _connectionLabel->setText(text.getWCStr());
    _connectionLabel->repaint();
}

// Only the first button lets the window close; a question ended without a button gives a number
// below 0 and counts as no.
bool dvCutter::closeEvent()
{
    return ask(u"Do you want to exit the program?", u"&Yes", u"&No", nullptr, -200) == 0;
}

void dvCutter::exitQuestion()
{
    if (ask(u"Do you want to exit the program?", u"&Yes", u"&No", nullptr, -200) == 0)
        vwin::quit(0);
}

void dvCutter::focusOutEvent(HWND gets)
{
    // The keys belong to the main window: a click on one of its children gives it back.
    if (!gets || !IsChild(winId(), gets))
        return;
    // Taken once the move that is under way has ended.
    startTimer(kFocusTimer, 1);
    std::printf("back\n");
    std::fflush(stdout);
}

void dvCutter::timerEvent(char id)
{
    if (id != kFocusTimer)
        return;
    // Makes the timer fire once; otherwise it would keep pulling the focus back.
    killTimer(kFocusTimer);
    setFocus();
}

void dvCutter::resizeEvent(int, int)
{
    if (!_panel)
        return;
    if (_live)
        dvReplay_live();
    layout();
}

void dvCutter::moveEvent(int, int)
{
    if (_panel && _live)
        dvReplay_live();
}

uint64_t dvCutter::playedFrame()
{
    return dvReplay_playedFrame();
}

void dvCutter::libraryCall(const vcore::str& text)
{
    vcore::str bytes(text);
    dvReplay_call(bytes.getStr());
}
