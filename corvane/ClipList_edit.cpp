// The editing operations that rebuild the list, and the undo history of its trim points.

#include "corvane/ClipList.h"

#include <QStringList>

QString ClipList::snapshot() const
{
    QString text;
    for (int id = 1; id <= kClips; ++id) {
        const Clip& clip = clips[static_cast<size_t>(id)];
        text += QString("%1,%2;").arg(clip.trimIn).arg(clip.trimOut);
    }
    return text;
}

void ClipList::pushSnapshot()
{
    undoStack.append(snapshot());
    emit undoChanged(undoStack.size());
}

void ClipList::restore(const QString& snapshot)
{
    const QStringList parts = snapshot.split(';');
    bool changed = false;
    for (int id = 1; id <= kClips; ++id) {
        const QStringList pieces = id - 1 < parts.size() ? parts[id - 1].split(',') : QStringList();
        // Missing, empty or unreadable pieces count as 0.
        const FrameCount in = pieces.size() > 0 ? pieces[0].toULongLong() : 0;
        const FrameCount out = pieces.size() > 1 ? pieces[1].toULongLong() : 0;
        Clip& clip = clips[static_cast<size_t>(id)];
        changed |= clip.setIn(in);
        changed |= clip.setOut(out);
    }
    if (changed)
        emit updated(*this);
}

bool ClipList::undo()
{
    if (undoStack.isEmpty())
        return false;
    const QString last = undoStack.takeLast();
    restore(last);
    emit undoChanged(undoStack.size());
    return true;
}

void ClipList::deleteElement()
{
    if (!valid(selectedClip))
        return;
    pushSnapshot();
    // Names and review marks belong to the element numbers and stay where they are.
    for (int id = selectedClip; id < kClips; ++id) {
        clips[static_cast<size_t>(id)].trimIn = clips[static_cast<size_t>(id + 1)].trimIn;
        clips[static_cast<size_t>(id)].trimOut = clips[static_cast<size_t>(id + 1)].trimOut;
    }
    clips[kClips].clearTrims();
    submitAllClips();
    emit updated(*this);
}

void ClipList::insertElement(FrameCount frame)
{
    const int at = valid(selectedClip) ? selectedClip : 1;
    pushSnapshot();
    // Clip 20's old points are lost; with clip 20 selected they are overwritten.
    if (selectedClip != kClips) {
        for (int id = kClips; id > at; --id) {
            clips[static_cast<size_t>(id)].trimIn = clips[static_cast<size_t>(id - 1)].trimIn;
            clips[static_cast<size_t>(id)].trimOut = clips[static_cast<size_t>(id - 1)].trimOut;
        }
    }
    clips[static_cast<size_t>(at)].trimIn = frame;
    clips[static_cast<size_t>(at)].trimOut = frame;
    submitAllClips();
    emit updated(*this);
}

void ClipList::splitElement(FrameCount frame)
{
    if (!valid(selectedClip))
        return;
    const int s = selectedClip;
    pushSnapshot();
    for (int id = kClips; id > s; --id) {
        clips[static_cast<size_t>(id)].trimIn = clips[static_cast<size_t>(id - 1)].trimIn;
        clips[static_cast<size_t>(id)].trimOut = clips[static_cast<size_t>(id - 1)].trimOut;
    }
    // Clip s ends and clip s + 1, keeping the old out point, begins at the frame.
    clips[static_cast<size_t>(s)].trimOut = frame;
    if (s < kClips)
        clips[static_cast<size_t>(s + 1)].trimIn = frame;
    submitAllClips();
    emit updated(*this);
}
