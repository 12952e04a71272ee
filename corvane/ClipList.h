#pragma once

// The cuts of one performance: up to 20 clips, one per element, with an undo history of their
// trim points and a clip file beside the recording ("<recording>.csv"), read back when its
// participant becomes current again (after a restart, or after another participant).
//
// The list's trim points change only when a point comes back from the expert station (or from
// the link's own loop-back) as setTrimIn or setTrimOut, and through the editing operations that
// rebuild the list. The Trim action touches nothing: it hands the next missing point to the link.
//
// Lives on the GUI thread; the main window owns it and calls it from buttons and keys. All its
// connections are direct.

#include "corvane/Clip.h"
#include "corvane/FrameCount.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class ClipList : public QObject {
    Q_OBJECT

public:
    static constexpr int kClips = 20;

    explicit ClipList(QObject* parent = nullptr);

    // Sends the next missing point at `frame`: the in point of the first clip without one, else
    // its out point with the clip's in-and-out pair. Nothing when every clip is complete.
    void trimAt(FrameCount frame);
    // A clip of zero length at `frame` before the selected one (before clip 1 when none is).
    void insertElement(FrameCount frame);
    // The selected clip ends and the next begins at `frame`.
    void splitElement(FrameCount frame);
    // The selected clip's points go; the clips after it move up.
    void deleteElement();
    // Puts back the trim points before the newest change; false when there is none. Sends
    // nothing and leaves the clip file as it is.
    bool undo();
    void selectNext();
    void selectPrevious();
    void selectNone();
    // `path` is the recording's name without extension; the clip file is `path` + ".csv".
    void setMetaDataFile(const QString& path);
    // Reads the clip file back into clips 1 to 20 (names and points; review marks, the selection
    // and the history go) and rewrites nothing. A line that does not parse leaves its clip empty:
    // the numbers of those lines. Nothing changes when there is no file or it cannot be read,
    // or when it is beyond the bounds of a clip file: such a file is named in one line on
    // standard error and is never rewritten.
    std::optional<QList<int>> readMetaData();

    // Clip `id` for 1 to 20; the empty clip 0 for any other id.
    const Clip& clip(int id) const;
    // 1 to 20, or 0 (none); setSelected stores any id as it comes.
    int selected() const { return selectedClip; }
    int undoSteps() const { return undoStack.size(); }
    const QString& metaDataPath() const { return metaDataFile; }

public slots:
    // Trim points go, names and review marks stay; nothing selected, no history.
    void clear();
    // Everything goes.
    void clearAll();
    void setSelected(int id);
    void setElementName(int id, QString name);
    void setUnderReview(int id, bool review);
    void setTrimIn(int id, FrameCount frame);
    void setTrimOut(int id, FrameCount frame);
    // Every clip's points to the expert station, zeros included; then the clip file.
    void submitAllClips();
    void selectElementAt(FrameCount frame);
    void selectElementIfNoneAt(FrameCount frame);
    // Rewrites the clip file whole. A list the reader would refuse (a name too long for a line of
    // the file) is not written: the file stays as it was, and one line on standard error says so.
    void storeMetaData();

signals:
    // Many clips may have changed.
    void updated(const ClipList& list);
    void clipUpdated(int id, const Clip& clip);
    void clipSelected(int id);
    // The selection moved to the clip at a position of the time line.
    void clipSelectedByUser(int id);
    void undoChanged(int steps);
    void sendTrimIn(int id, FrameCount frame);
    void sendTrimOut(int id, FrameCount frame);
    void sendTrimInOut(int id, FrameCount frameIn, FrameCount frameOut);

private:
    static bool valid(int id) { return id >= 1 && id <= kClips; }
    // "in,out;" for clips 1 to 20.
    QString snapshot() const;
    void pushSnapshot();
    void restore(const QString& snapshot);
    // The highest clip whose points enclose `frame`; 0 when none does.
    int clipAt(FrameCount frame) const;
    void selectByUser(int id);
    QByteArray fileText() const;

    int selectedClip = 0;
    // Clip 0 stands for no clip and stays empty.
    std::array<Clip, kClips + 1> clips;
    // Oldest first. Unbounded: one short text per trim change, emptied with every recording and
    // participant.
    QStringList undoStack;
    QString metaDataFile;
};
