#pragma once

// One element clip of a performance: its in and out point in frames of the recording, the
// element's name as the expert station sent it, and the expert station's review mark.

#include "corvane/FrameCount.h"

#include <QMetaType>
#include <QString>

struct Clip {
    // 0: not set.
    FrameCount trimIn = 0;
    FrameCount trimOut = 0;
    QString elementName;
    bool underReview = false;

    // Each stores the value and answers true when it differs from the one held.
    bool setIn(FrameCount frame);
    bool setOut(FrameCount frame);
    bool setName(const QString& name);
    bool setReview(bool review);

    // Name, points and review mark.
    void clear();
    // The points only.
    void clearTrims();
};

Q_DECLARE_METATYPE(Clip)

// Makes the name "Clip" known to queued connections; safe to call more than once.
void registerClip();
