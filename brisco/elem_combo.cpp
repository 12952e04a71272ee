/*
 * Keeps the element buttons and the recording's length and play position, and turns mouse input
 * into signals. A button's click runs through chosen(), which selects it and then reports it; a
 * press on the strip is converted to a frame and reported, while a move only updates the pointer
 * text. userEvent() copies the play record into the members that the strip is drawn from. The
 * methods share this state under _lock, and signals go out after it is released.
 */
#include "brisco/elem_combo.h"

#include "brisco/elem_button.h"
#include "brisco/internal/frameWords.h"
#include "brisco/internal/semaphoreHold.h"
#include "framework/win/vColor.h"
#include "framework/win/vMouseEvent.h"

#include <utility>

namespace {

// The strip is redrawn, when something changed, this often.
constexpr int kStripPeriod = 125;
constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint32_t kTranslucent = 0xA0000000;
// The modifier bits of a press that "onPoint" passes on: Shift, Ctrl, Alt.
constexpr int kModifiers = 0x04 | 0x08 | 0x80;
// Equal to the Ctrl bit, so a double click and a press with Ctrl alone reach the receivers of
// "onPoint" with the same flags.
constexpr int kDoubleClick = 8;
// The part of the strip a new pointer text updates at once.
constexpr int kPointerArea = 64;

} // namespace

elem_combo::elem_combo(vwin::vWidget* parent, vwin::vFont font, uint32_t base)
    : vWidget(parent, u"elements", vwin::widgetFlag::visible), _owner(parent), _base(base),
      _font(std::move(font))
{
    const vwin::vColor b(base);
    _background = b.dark(200);
    _text = b.light(165);
    _opaqueBackground = _background | kOpaque;
    // The top byte is masked off first so that the alpha is exactly 0xA0, whatever light() left
    // there.
    _translucentText = (_text & 0xFFFFFF) | kTranslucent;
    setFont(_font.get());
    setEraseMode(0);
    setEnableLeave(true);
    _back.create(stripWidth(), height(), 32);
    startTimer(kStripTimer, kStripPeriod);
}

elem_combo::~elem_combo()
{
    closeSlots();
    killTimer(kStripTimer);
    deleteButtons();
}

// The buttons are children of _owner, not of the strip, so the list deletes them itself.
void elem_combo::deleteButtons()
{
    for (elem_button* b : _buttons)
        delete b;
    _buttons.clear();
}

// A different count rebuilds every button: points, names and review marks are lost, and pointers
// obtained from item() dangle. Zero removes them all.
void elem_combo::createButtons(int n)
{
    if (n < 0 || n == count())
        return;
    brisco::semaphoreHold hold(_lock, kLockWait);
    if (!hold)
        return;
    deleteButtons();
    for (int i = 1; i <= n; ++i) {
        auto* b = new elem_button(_owner, i, _fps, _base);
        b->setFont(_font.get());
        b->setTimeFont(_font.get());
        b->connect(u"clicked", this, this, &elem_combo::chosen);
        _buttons.push_back(b);
    }
}

void elem_combo::placeButtons(int x, int y, int w, int h)
{
    const int n = count();
    if (n == 0)
        return;
    // The division drops the remainder: h = 500 with 12 buttons gives 41 each, leaving 8 pixels
    // free at the bottom.
    const int each = h / n;
    for (int i = 0; i < n; ++i)
        _buttons[static_cast<size_t>(i)]->setGeometry(x, y + i * each, w, each);
}

void elem_combo::setFrameRate(int fps)
{
    if (fps <= 0)
        return;
    brisco::semaphoreHold hold(_lock, kLockWait);
    if (!hold)
        return;
    _fps = fps;
    for (elem_button* b : _buttons)
        b->setFrameRate(fps);
}

void elem_combo::setLength(uint64_t frames)
{
    {
        brisco::semaphoreHold hold(_lock, kLockWait);
        if (!hold)
            return;
        _preparing = false;
        _length = frames;
    }
    update();
}

uint64_t elem_combo::length()
{
    brisco::semaphoreHold hold(_lock, kLockWait);
    return _length;
}

bool elem_combo::preparing()
{
    brisco::semaphoreHold hold(_lock, kLockWait);
    return _preparing;
}

uint64_t elem_combo::played()
{
    brisco::semaphoreHold hold(_lock, kLockWait);
    return _played;
}

// The pump writes the record in place on its own thread: it is read here under the list's lock.
// While recording, the length follows the position the pump reported before, one frame behind.
bool elem_combo::userEvent(int n, WPARAM, LPARAM)
{
    if (n != kDrainEvent)
        return false;
    brisco::semaphoreHold hold(_lock, kLockWait);
    if (!hold)
        return true;
    _outFrame = _info.outFrame;
    _looping = _info.loop;
    _captured = _info.lastFrame;
    _inFrame = _info.inFrame;
    // This must come before _played is replaced. If the last position was 100 and the record now
    // says 101, the length becomes 101; in the other order it would be 102.
    if (_info.recording)
        _length = _played + 1;
    _played = _info.playedFrame;
    return true;
}

void elem_combo::prepareRecording()
{
    {
        brisco::semaphoreHold hold(_lock, kLockWait);
        if (!hold)
            return;
        _played = 0;
        _captured = 0;
        _length = 0;
        _preparing = true;
        for (elem_button* b : _buttons) {
            b->setIn(-1);
            b->setOut(-1);
            b->setSelected(false);
            b->setColor(elem_button::kBase);
        }
    }
    // select() takes the lock itself, so the block above has to release it first.
    select(1);
}

void elem_combo::clearAll()
{
    {
        brisco::semaphoreHold hold(_lock, kLockWait);
        if (!hold)
            return;
        // With length 0 drawStrip() leaves out the elements and the play marker, whose columns are
        // found by dividing by the length.
        _length = 0;
        for (elem_button* b : _buttons)
            b->clear(true);
    }
    select(1);
}

int elem_combo::current()
{
    brisco::semaphoreHold hold(_lock, kLockWait);
    for (elem_button* b : _buttons)
        if (b->selected())
            return b->number();
    return 0;
}

// Only the in point counts: an element with just an out point is still free.
int elem_combo::firstFree()
{
    brisco::semaphoreHold hold(_lock, kLockWait);
    for (elem_button* b : _buttons)
        if (b->in() < 0)
            return b->number();
    return 0;
}

// Takes no lock, because insertElement() and deleteElement() call it while they hold it.
elem_button* elem_combo::item(int n) const
{
    if (n < 1 || n > count())
        return nullptr;
    return _buttons[static_cast<size_t>(n - 1)];
}

void elem_combo::select(int n)
{
    brisco::semaphoreHold hold(_lock, kLockWait);
    if (!hold)
        return;
    for (elem_button* b : _buttons)
        b->setSelected(b->number() == n);
}

void elem_combo::chosen(elem_button* button)
{
    if (!button || preparing())
        return;
    const int n = button->number();
    // The selection is made before the signal, so a receiver that asks current() gets the new
    // element.
    select(n);
    emitSignal(u"onElement", n);
}

void elem_combo::mouseEvent(vwin::vMouseEvent& e)
{
    const int action = e.action();
    if (action != vwin::vMouseEvent::actionPress && action != vwin::vMouseEvent::actionDoubleClick &&
        action != vwin::vMouseEvent::actionMove)
        return;
    const int w = width();
    int64_t f = 0;
    {
        brisco::semaphoreHold hold(_lock, kLockWait);
        if (!hold || _preparing || w <= 0)
            return;
        const uint64_t x = e.x() > 0 ? static_cast<uint64_t>(e.x()) : 0;
        // The product is formed in 128 bits because x times a large length could overflow 64. At x
        // = 300 on a strip 1200 wide, a length of 6000 gives frame 1500.
        f = static_cast<int64_t>(static_cast<unsigned __int128>(x) * _length / static_cast<uint64_t>(w));
    }
    if (action == vwin::vMouseEvent::actionDoubleClick) {
        if (e.button() == 1)
            emitSignal(u"onPoint", brisco::low32(f), brisco::high32(f), kDoubleClick);
        return;
    }
    if (action == vwin::vMouseEvent::actionPress) {
        emitSignal(u"onPoint", brisco::low32(f), brisco::high32(f), e.state() & kModifiers);
        return;
    }
    _pointerText = pointerTextOf(static_cast<uint64_t>(f), _fps);
    drawPointerBox();
    update(0, 0, kPointerArea, height() / 2);
}

void elem_combo::leaveEvent()
{
    // An empty text makes drawPointerBox() paint plain background over the old time.
    _pointerText.clear();
    drawPointerBox();
    update(0, 0, kPointerArea, height() / 2);
}
