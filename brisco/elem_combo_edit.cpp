// Inserting and deleting elements: the elements behind move by one place, and every point that
// changes is reported, so that the cutter sends it to the expert station.

#include "brisco/elem_combo.h"

#include "brisco/elem_button.h"
#include "brisco/internal/frameWords.h"
#include "brisco/internal/semaphoreHold.h"

// Negative frames are folded to -1 as the button stores them; otherwise a different negative value
// would be reported as a change to a point that is already unset.
void elem_combo::changePoints(elem_button& button, int64_t in, int64_t out, std::vector<change>& changes)
{
    if (in < 0)
        in = -1;
    if (out < 0)
        out = -1;
    if (in != button.in()) {
        button.setIn(in);
        changes.push_back({button.number(), true, in});
    }
    if (out != button.out()) {
        button.setOut(out);
        changes.push_back({button.number(), false, out});
    }
}

// Outside the lock: the receivers send, and a message that comes straight back sets points.
void elem_combo::emitChanges(const std::vector<change>& changes)
{
    for (const change& c : changes)
        emitSignal(c.in ? u"changeIn" : u"changeOut", c.element, brisco::low32(c.frame), brisco::high32(c.frame));
}

bool elem_combo::insertElement(int64_t in, int64_t out)
{
    std::vector<change> changes;
    bool selected = false;
    {
        brisco::semaphoreHold hold(_lock, kLockWait);
        if (!hold)
            return false;
        // Runs from the last element up, so each predecessor is read before it is overwritten.
        // With points A, B, C, D and element 2 current, 4 takes C, 3 takes B and 2 the new points.
        // Names and selection stay where they are.
        for (int i = count(); i >= 1; --i) {
            elem_button& b = *item(i);
            if (b.selected()) {
                changePoints(b, in, out, changes);
                selected = true;
                break;
            }
            if (i >= 2) {
                const elem_button& before = *item(i - 1);
                changePoints(b, before.in(), before.out(), changes);
            }
        }
    }
    emitChanges(changes);
    return selected;
}

bool elem_combo::deleteElement()
{
    std::vector<change> changes;
    bool selected = false;
    {
        brisco::semaphoreHold hold(_lock, kLockWait);
        if (!hold)
            return false;
        const int n = count();
        // Runs downward for the same reason: with element 2 current, 2 takes C, 3 takes D and 4 is
        // cleared.
        for (int i = 1; i < n; ++i) {
            elem_button& b = *item(i);
            // Once the current element is met this stays true, so all elements behind it shift
            // too.
            selected = selected || b.selected();
            if (selected) {
                const elem_button& next = *item(i + 1);
                changePoints(b, next.in(), next.out(), changes);
            }
        }
        // The last element has no successor to copy and may itself be the current one, which the
        // loop does not check.
        if (n > 0) {
            selected = selected || item(n)->selected();
            changePoints(*item(n), -1, -1, changes);
        }
    }
    emitChanges(changes);
    return selected;
}
