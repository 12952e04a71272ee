#pragma once

#include "framework/core/daytime.h"
#include "framework/core/semaphore.h"
#include "framework/core/str.h"
#include "kelvo/app/uiObject.h"

#include <cstdint>

// The recording content of one participant's performance, without a window. When a recording
// starts ("XR") it makes the folder of the event, category and segment under the layout's "dir",
// names the participant's file stem ("Competitor07", "Competitor" without a start number) and
// tells the tree the path at once as `info` "zav_participant_path", so the replay objects after
// it in the layout record under that name. When the content closes ("XS", "PC", a participant
// change, the client's close) it writes the participant file: the same path with ".csv".
//
// Names from the network become folders only as one safe path component each: separators, ":",
// ";" and control characters become "_", and "." or ".." is "_". The file keeps them as received.
//
// It never consumes a command. Attributes: "dir" (at "builded"; missing is the working directory)
// and "mintime" (seconds on the monotonic clock below which closing writes no file; missing is 0).
//
// Files: OxbelContent.cpp (commands, opening and closing), OxbelContent_file.cpp (the participant
// file). Main thread only; the semaphore orders opening and closing all the same.
class OxbelContent : public uiObject, public vcore::semaphore {
public:
    static constexpr int elements = 20;

    OxbelContent(uiObject* parent, const char16_t* attributes);
    // Writes nothing: the layout's close has closed the content.
    ~OxbelContent() override;

    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    void update(const uiUpdate& u) override;
    // Closes open content, writing its file.
    void close() override;
    const char16_t* className() const override { return u"OxbelContent"; }
    bool isA(const char16_t* name) const override;

    bool isOpen() const { return _open != 0; }
    // The participant's file stem; valid while the content is open and after it closed.
    const vcore::str& path() const { return _path; }
    int startNumber() const { return _startNumber; }

    // One folder name from a name received: the separators, ":", ";" and control characters
    // become "_", and "." and ".." become "_".
    static vcore::str safeComponent(const vcore::str& name);

private:
    // OxbelContent.cpp
    void message(uiCmd& cmd);
    void participant(uiCmd& cmd);
    // True when the content opened now; `announce` is then the path to tell the tree.
    bool open(vcore::str& announce);
    void closeContent();
    void clearElements();
    // `name` becomes the arguments from `first` on, joined, blanks trimmed.
    static void joinInto(const uiCmd& cmd, uint32_t first, vcore::str& name);

    // OxbelContent_file.cpp
    bool writeFile() const;

    vcore::str _dir;
    vcore::str _path;
    vcore::str _event;
    vcore::str _category;
    vcore::str _segment;
    // The wall clock for the file; the monotonic clock for "mintime".
    vcore::daytime _startTime;
    vcore::daytime _endTime;
    uint64_t _openedAt = 0;
    vcore::str _nation;
    vcore::str _participant;
    int _startNumber = -1;
    int _open = 0;
    double _frameRate = 30.0;
    double _in[elements + 1] = {};
    double _out[elements + 1] = {};
    vcore::str _names[elements + 1];
};
