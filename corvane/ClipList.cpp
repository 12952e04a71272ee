/*
 * Keeps the clips in an array indexed by clip number, together with the selection and a stack of
 * text snapshots for undo. The setters check the id, store the value and emit clipUpdated only on
 * a real change, which also rewrites the clip file through the connection made in the constructor.
 * trimAt merely emits the point it wants set; the clip changes when setTrimIn or setTrimOut is
 * called with it.
 */
#include "corvane/ClipList.h"

ClipList::ClipList(QObject* parent) : QObject(parent)
{
    registerFrameCount();
    registerClip();
    // Every change of a single clip rewrites the clip file, ahead of any display.
    connect(this, &ClipList::clipUpdated, this, &ClipList::storeMetaData);
}

const Clip& ClipList::clip(int id) const
{
    return valid(id) ? clips[static_cast<size_t>(id)] : clips[0];
}

void ClipList::setMetaDataFile(const QString& path)
{
    metaDataFile = path + ".csv";
}

void ClipList::clear()
{
    // Starts at 1: slot 0 has to stay empty, because clip() returns it for an invalid id.
    for (int id = 1; id <= kClips; ++id)
        clips[static_cast<size_t>(id)].clearTrims();
    selectedClip = 0;
    undoStack.clear();
    // Emitted after all state has been reset, so a receiver that reads the list sees it cleared.
    emit clipSelected(0);
    emit undoChanged(0);
    emit updated(*this);
}

void ClipList::clearAll()
{
    for (int id = 1; id <= kClips; ++id)
        clips[static_cast<size_t>(id)].clear();
    selectedClip = 0;
    undoStack.clear();
    emit clipSelected(0);
    emit undoChanged(0);
    emit updated(*this);
}

void ClipList::setSelected(int id)
{
    selectedClip = id;
}

void ClipList::setElementName(int id, QString name)
{
    if (valid(id) && clips[static_cast<size_t>(id)].setName(name))
        emit clipUpdated(id, clips[static_cast<size_t>(id)]);
}

void ClipList::setUnderReview(int id, bool review)
{
    if (valid(id) && clips[static_cast<size_t>(id)].setReview(review))
        emit clipUpdated(id, clips[static_cast<size_t>(id)]);
}

void ClipList::setTrimIn(int id, FrameCount frame)
{
    if (!valid(id))
        return;
    // Taken before the store, as undo needs the old points, but pushed only if the point really
    // changed: a repeated point adds no step.
    const QString before = snapshot();
    Clip& clip = clips[static_cast<size_t>(id)];
    if (!clip.setIn(frame))
        return;
    undoStack.append(before);
    emit undoChanged(undoStack.size());
    emit clipUpdated(id, clip);
}

void ClipList::setTrimOut(int id, FrameCount frame)
{
    if (!valid(id))
        return;
    const QString before = snapshot();
    Clip& clip = clips[static_cast<size_t>(id)];
    if (!clip.setOut(frame))
        return;
    undoStack.append(before);
    emit undoChanged(undoStack.size());
    emit clipUpdated(id, clip);
}

void ClipList::submitAllClips()
{
    for (int id = 1; id <= kClips; ++id) {
        // Copies: a point sent may come back at once and change the clip.
        const FrameCount in = clips[static_cast<size_t>(id)].trimIn;
        const FrameCount out = clips[static_cast<size_t>(id)].trimOut;
        emit sendTrimIn(id, in);
        emit sendTrimOut(id, out);
        emit sendTrimInOut(id, in, out);
    }
    // The sends above change no clip by themselves, so clipUpdated may not fire; the file is
    // written here in any case.
    storeMetaData();
}

void ClipList::trimAt(FrameCount frame)
{
    // One call sends one missing point. With clip 1 at 100 to 200 and clip 2 at 300 without an out
    // point, frame 450 goes out as the out point of clip 2, followed by the pair 300 and 450.
    for (int id = 1; id <= kClips; ++id) {
        const Clip& clip = clips[static_cast<size_t>(id)];
        // A clip with an out point but no in point still lacks its in point.
        if (clip.trimIn == 0) {
            emit sendTrimIn(id, frame);
            return;
        }
        if (clip.trimOut == 0) {
            // Copied because clip is a reference, and a receiver of sendTrimOut may change it
            // before the pair is sent.
            const FrameCount in = clip.trimIn;
            emit sendTrimOut(id, frame);
            emit sendTrimInOut(id, in, frame);
            return;
        }
    }
}

int ClipList::clipAt(FrameCount frame) const
{
    // Frame 0 lies inside every empty clip; overlapping clips go to the higher number.
    for (int id = kClips; id >= 1; --id) {
        const Clip& clip = clips[static_cast<size_t>(id)];
        // Both ends belong to the clip: with clips at 100 to 200 and 200 to 300, frame 200 selects
        // the second.
        if (clip.trimIn <= frame && frame <= clip.trimOut)
            return id;
    }
    return 0;
}

void ClipList::selectByUser(int id)
{
    // 0 means that no clip lies there, and the present selection is kept.
    if (id == 0 || id == selectedClip)
        return;
    selectedClip = id;
    emit clipSelectedByUser(id);
    emit updated(*this);
}

void ClipList::selectElementAt(FrameCount frame)
{
    selectByUser(clipAt(frame));
}

void ClipList::selectElementIfNoneAt(FrameCount frame)
{
    if (selectedClip > 0)
        return;
    selectByUser(clipAt(frame));
}

void ClipList::selectNext()
{
    if (selectedClip >= kClips)
        return;
    ++selectedClip;
    emit clipSelected(selectedClip);
}

void ClipList::selectPrevious()
{
    // From clip 1 or from no selection nothing happens; only selectNone and the clearing methods
    // emit a selection of 0.
    if (selectedClip < 2)
        return;
    --selectedClip;
    emit clipSelected(selectedClip);
}

void ClipList::selectNone()
{
    selectedClip = 0;
    emit clipSelected(0);
    emit updated(*this);
}
