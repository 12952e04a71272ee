#pragma once

// Where a participant's recording goes: "<root>/<event>/<category segment>/<NN> <name>", the
// recording's name without extension, and the folder it lies in.
//
// The event, category, segment and participant names come from the expert station, and a
// recording start deletes files of the name, so the names never lead out of the root: in the
// event and in the category-and-segment text "\" counts as "/" (a folder level), and a level
// that is empty, "." or ".." after trimming is dropped; a text left without a level counts as
// empty. In the participant's name "/" and "\" become "-".

#include <QString>

struct ParticipantPath {
    // The names as the path uses them, for the window's title labels.
    QString event;
    QString catseg;
    QString name;
    // Ends with "/"; made with all its parents before a recording starts.
    QString folder;
    // folder + the number in at least two digits, a blank and the name.
    QString path;

    // `root` is the setting "dv/path", "\" counting as "/". Empty texts become "Event",
    // "Segment" and "Participant".
    static ParticipantPath of(const QString& root, const QString& event, const QString& category,
                              const QString& segment, int nr, const QString& name);
};
